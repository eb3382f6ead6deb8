# GLEW::GLEW built as a static library from GLEW 2.2's own sources (src/glew.c and include/), for
# targets where no GLEW package exists (the Windows cross build). GLEW_STATIC travels with the
# target: every file that includes glew.h must agree that nothing is imported from a glew DLL.
set(ORV_GLEW_SOURCE_DIR "" CACHE PATH "Unpacked GLEW 2.2 sources (src/glew.c, include/GL)")
if(NOT EXISTS "${ORV_GLEW_SOURCE_DIR}/src/glew.c")
  message(FATAL_ERROR "ORV_GLEW_SOURCE_DIR must name the unpacked GLEW sources "
                      "(tools/windows/fetch-glew.sh puts them in place)")
endif()
find_package(OpenGL REQUIRED)

add_library(orv_glew STATIC "${ORV_GLEW_SOURCE_DIR}/src/glew.c")
target_include_directories(orv_glew SYSTEM PUBLIC "${ORV_GLEW_SOURCE_DIR}/include")
target_compile_definitions(orv_glew PUBLIC GLEW_STATIC PRIVATE GLEW_NO_GLU)
set_target_properties(orv_glew PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(CMAKE_C_COMPILER_ID STREQUAL "GNU")
  # Third-party code: its warnings are not ours to fix.
  target_compile_options(orv_glew PRIVATE -w)
endif()
target_link_libraries(orv_glew PUBLIC OpenGL::GL)
add_library(GLEW::GLEW ALIAS orv_glew)
