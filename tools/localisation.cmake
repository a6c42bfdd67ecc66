# zorloc (the localisation tool) and what the build makes with it for the package: the English
# catalogue a translator starts from, and each shipped translation as a ".dlk" message file and as
# a resource-only library (windres compiles zorloc's resource script; the mingw linker makes the
# library). Translations live in translations/, one catalogue per language.
add_executable(zorloc ${CMAKE_SOURCE_DIR}/tools/localisation/main.cpp
                      ${CMAKE_SOURCE_DIR}/tools/localisation/catalogue_file.cpp)
target_link_libraries(zorloc PRIVATE zor_settings)

find_program(ZOR_WINDRES i686-w64-mingw32-windres REQUIRED)
find_program(ZOR_MINGW_LD i686-w64-mingw32-ld REQUIRED)
set(zor_loc_dir ${CMAKE_BINARY_DIR}/localisation)
file(MAKE_DIRECTORY ${zor_loc_dir})

add_custom_command(OUTPUT ${zor_loc_dir}/english.txt
                   COMMAND zorloc export ${zor_loc_dir}/english.txt
                   DEPENDS zorloc VERBATIM)
set(zor_loc_outputs ${zor_loc_dir}/english.txt)

file(GLOB zor_translations CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/translations/*.txt)
foreach(catalogue ${zor_translations})
  get_filename_component(language ${catalogue} NAME_WE)
  set(out ${zor_loc_dir}/${language})
  add_custom_command(OUTPUT ${out}.dlk
                     COMMAND zorloc dlk ${catalogue} ${out}.dlk
                     DEPENDS zorloc ${catalogue} VERBATIM)
  add_custom_command(OUTPUT ${out}.dll
                     COMMAND zorloc rc ${catalogue} ${out}.rc
                     COMMAND ${ZOR_WINDRES} ${out}.rc -O coff -o ${out}.res.o
                     COMMAND ${ZOR_MINGW_LD} --dll -e 0 -s -o ${out}.dll ${out}.res.o
                     DEPENDS zorloc ${catalogue} VERBATIM)
  list(APPEND zor_loc_outputs ${out}.dlk ${out}.dll)
  install(FILES ${catalogue} DESTINATION .)
endforeach()
add_custom_target(localisation_files ALL DEPENDS ${zor_loc_outputs})
install(FILES ${zor_loc_outputs} DESTINATION .)
