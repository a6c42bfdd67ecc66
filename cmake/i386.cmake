# Toolchain for the i386 world: the host gcc in 32-bit mode (Debian g++-multilib).
# No CMAKE_SYSTEM_NAME: the i386 programs run on this host, so CMake must not treat the tree as
# cross-compiled (custom commands then find the tools built in it by target name).
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
