# The signing tools: zorkeygen (key pairs, the built-in key source) and zorsign (signs and checks
# package files, writes the vendor key file). They reuse the check's own code from platform/, so the
# signer and the scanner can never disagree about the format.
set(zor_sign_dir ${CMAKE_SOURCE_DIR}/tools/signing)
if(NOT TARGET zor_signing)
  add_library(zor_signing STATIC
    ${zor_sign_dir}/signing_keys.cpp ${zor_sign_dir}/tool_io.cpp
    ${CMAKE_SOURCE_DIR}/platform/signature.cpp
    ${CMAKE_SOURCE_DIR}/platform/signature_bignum.cpp
    ${CMAKE_SOURCE_DIR}/platform/signature_sha1.cpp
    ${CMAKE_SOURCE_DIR}/platform/processor_features.cpp)
  target_include_directories(zor_signing PUBLIC ${CMAKE_SOURCE_DIR})
  add_executable(zorkeygen ${CMAKE_SOURCE_DIR}/tools/zorkeygen/main.cpp)
  target_link_libraries(zorkeygen PRIVATE zor_signing)
  add_executable(zorsign ${CMAKE_SOURCE_DIR}/tools/zorsign/main.cpp)
  target_link_libraries(zorsign PRIVATE zor_signing)
endif()
