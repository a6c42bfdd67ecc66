# zorspecimens: writes the anti-virus test file and the demo families (with their clean originals)
# into a folder, or (--memory) memory images of the demo DOS machine. The byte builders are plain code,
# so i386 tests compile specimens/demo_specimens.cpp and memory_specimens.cpp directly instead of running
# this tool.
add_executable(zorspecimens ${CMAKE_SOURCE_DIR}/tools/specimens/main.cpp
                            ${CMAKE_SOURCE_DIR}/tools/specimens/demo_specimens.cpp
                            ${CMAKE_SOURCE_DIR}/tools/specimens/memory_specimens.cpp
                            ${CMAKE_SOURCE_DIR}/tools/specimens/toy_packer.cpp)
target_link_libraries(zorspecimens PRIVATE zor_basetools)
