# zor_compile_base_object(OUTPUT out.obj SOURCE file.c [FLAGS ...]): compiles one base-code module
# into a COFF i386 object with the flags every base module needs (freestanding, no unwind tables, no
# zero-initialised .bss assumptions, no stack probes).
find_program(ZOR_BASE_CC i686-w64-mingw32-gcc)
set(ZOR_BASE_CFLAGS -c -O2 -ffreestanding -fno-asynchronous-unwind-tables -fno-ident
    -fno-zero-initialized-in-bss -mno-stack-arg-probe -Wall -Wextra)
function(zor_compile_base_object)
  cmake_parse_arguments(B "" "OUTPUT;SOURCE" "FLAGS;DEPENDS" ${ARGN})
  if(NOT ZOR_BASE_CC)
    message(FATAL_ERROR "i686-w64-mingw32-gcc (Debian gcc-mingw-w64-i686) is needed to compile base code")
  endif()
  add_custom_command(OUTPUT ${B_OUTPUT}
    COMMAND ${ZOR_BASE_CC} ${ZOR_BASE_CFLAGS} ${B_FLAGS} ${B_SOURCE} -o ${B_OUTPUT}
    DEPENDS ${B_SOURCE} ${B_DEPENDS}
    COMMENT "Base code ${B_SOURCE}" VERBATIM)
endfunction()
