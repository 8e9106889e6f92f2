# The Linux editor's platform layer: skin pictures compiled in and decoded
# with libpng, an X window on a connection of its own (XCB), text through
# FreeType; and their tests, natively under a virtual display. On the Windows
# build: the program that records the Windows decoder's pictures for them.
if(WIN32)
  if(DORN_TESTS)
    add_executable(dorn_wic_digests ${PROJECT_SOURCE_DIR}/tests/linux/wic_digests.cpp)
    target_include_directories(dorn_wic_digests PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(dorn_wic_digests PRIVATE ole32 windowscodecs)
    target_link_options(dorn_wic_digests PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
  return()
endif()

if(NOT DORN_LINUX_EDITOR)
  return()
endif()
# Its libraries (PkgConfig::DORN_XCB, DORN_PNG, DORN_FREETYPE) are found
# with the options, in the top-level CMakeLists.txt.

add_library(dorn_linux_editor STATIC
  ${PROJECT_SOURCE_DIR}/editor/linux/PngDecode.cpp
  ${PROJECT_SOURCE_DIR}/editor/linux/SkinImages.cpp
  ${PROJECT_SOURCE_DIR}/editor/linux/X11Window.cpp
  ${PROJECT_SOURCE_DIR}/editor/linux/TextRenderer.cpp
  ${PROJECT_SOURCE_DIR}/editor/linux/LinuxEditor.cpp)
target_include_directories(dorn_linux_editor PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(dorn_linux_editor PUBLIC dorn_editor_graphics
  PkgConfig::DORN_XCB PkgConfig::DORN_PNG PkgConfig::DORN_FREETYPE ${CMAKE_DL_LIBS})

# dorn_embedded_skin(target rc): an object library holding the images `rc` names.
function(dorn_embedded_skin target rc)
  file(STRINGS ${rc} entries REGEX "^[0-9]+[ \t]+PNG[ \t]+\"[^\"]+\"")
  get_filename_component(rc_dir ${rc} DIRECTORY)
  set(images "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^[0-9]+[ \t]+PNG[ \t]+\"([^\"]+)\".*" "\\1" name "${entry}")
    list(APPEND images ${rc_dir}/${name})
  endforeach()
  set(out ${CMAKE_BINARY_DIR}/generated/${target}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DRC=${rc} -DOUT=${out} -P ${PROJECT_SOURCE_DIR}/editor/linux/embed_skin.cmake
    DEPENDS ${rc} ${images} ${PROJECT_SOURCE_DIR}/editor/linux/embed_skin.cmake
    COMMENT "Embedding the skin images of ${rc}")
  add_library(${target} OBJECT ${out})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
dorn_embedded_skin(dorn_skin ${DORN_SKIN_RC})

if(NOT DORN_TESTS)
  return()
endif()
dorn_require_cmake_package(GTest libgtest-dev DORN_TESTS)
# The tests' X clients drive the editor with synthetic input.
dorn_require_package(x11 libx11-dev DORN_TESTS TARGET DORN_X11)
dorn_require_package(xtst libxtst-dev DORN_TESTS TARGET DORN_XTST)
add_library(dorn_xlib INTERFACE)
target_link_libraries(dorn_xlib INTERFACE PkgConfig::DORN_X11 PkgConfig::DORN_XTST)

# Pictures and text: no display needed (the faces at each scale are composed
# from the effect's editor port and the module's About texts, without a window).
file(GLOB DORN_LINUX_EDITOR_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/linux/test_*.cpp)
list(FILTER DORN_LINUX_EDITOR_TESTS EXCLUDE REGEX ".*/test_x11_[^/]*$")
add_executable(dorn_linux_editor_tests ${DORN_LINUX_EDITOR_TESTS} $<TARGET_OBJECTS:dorn_skin>)
dorn_product_info(dorn_linux_editor_tests)
target_include_directories(dorn_linux_editor_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(dorn_linux_editor_tests PRIVATE dorn_linux_editor dorn_effect GTest::gtest GTest::gtest_main)
target_compile_definitions(dorn_linux_editor_tests PRIVATE
  DORN_WIC_DIGESTS="${PROJECT_SOURCE_DIR}/tests/linux/wic-digests.txt"
  DORN_SKIN_DIR="${PROJECT_SOURCE_DIR}/resources")
add_test(NAME linux-editor COMMAND dorn_linux_editor_tests)

# The window layer and the test host, under a virtual display of their own
# with a second screen, and a second display for a host on another one.
file(GLOB DORN_X11_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/linux/test_x11_*.cpp)
if(DORN_X11_TESTS)
  add_executable(dorn_linux_x11_tests ${DORN_X11_TESTS})
  target_include_directories(dorn_linux_x11_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(dorn_linux_x11_tests PRIVATE dorn_linux_editor dorn_xlib
    GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
  target_compile_definitions(dorn_linux_x11_tests PRIVATE DORN_PLUGIN_FILE="$<TARGET_FILE_NAME:FerrotoneDorn>")
  add_dependencies(dorn_linux_x11_tests FerrotoneDorn)
  add_test(NAME linux-x11
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/linux/with-xvfb.sh --two-screens --second-display
      $<TARGET_FILE:dorn_linux_x11_tests>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:FerrotoneDorn>)
endif()

# The refresh from the host's idle call, and the idle while another client
# floods the editor's window, measured under a virtual display:
#   tests/linux/with-xvfb.sh build/native/dorn_editor_bench
if(DORN_BENCH AND NOT CMAKE_CROSSCOMPILING)
  dorn_require_cmake_package(benchmark libbenchmark-dev DORN_BENCH)
  add_executable(dorn_editor_bench ${PROJECT_SOURCE_DIR}/bench/editor/bench_editor_idle.cpp)
  target_include_directories(dorn_editor_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(dorn_editor_bench PRIVATE dorn_contract dorn_xlib PkgConfig::DORN_XCB
    benchmark::benchmark benchmark::benchmark_main ${CMAKE_DL_LIBS})
  target_compile_definitions(dorn_editor_bench PRIVATE DORN_PLUGIN_PATH="$<TARGET_FILE:FerrotoneDorn>")
  add_dependencies(dorn_editor_bench FerrotoneDorn)
  # The core's refresh and painting at each scale, without a window:
  #   build/native/dorn_face_bench
  add_executable(dorn_face_bench ${PROJECT_SOURCE_DIR}/bench/editor/bench_face_scales.cpp $<TARGET_OBJECTS:dorn_skin>)
  target_include_directories(dorn_face_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(dorn_face_bench PRIVATE dorn_linux_editor dorn_effect benchmark::benchmark
    benchmark::benchmark_main)
endif()

# The native editor's picture program, for comparison with the Windows one.
if(DORN_TESTS)
  add_executable(dorn_linux_editor_picture ${PROJECT_SOURCE_DIR}/tests/linux/editor_picture.cpp)
  target_include_directories(dorn_linux_editor_picture PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(dorn_linux_editor_picture PRIVATE dorn_xlib PkgConfig::DORN_PNG ${CMAKE_DL_LIBS})
  target_compile_definitions(dorn_linux_editor_picture PRIVATE DORN_PLUGIN_FILE="$<TARGET_FILE_NAME:FerrotoneDorn>")
  add_dependencies(dorn_linux_editor_picture FerrotoneDorn)
endif()

# The same pixels as the Win64 editor under wine, given its build directory.
if(DORN_TESTS AND DORN_WIN_BUILD_DIR)
  add_test(NAME linux-editor-pictures
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/linux/compare-with-win64.sh ${DORN_WIN_BUILD_DIR}
      $<TARGET_FILE:dorn_linux_editor_picture> $<TARGET_FILE:FerrotoneDorn>
      ${CMAKE_BINARY_DIR}/editor-screenshots/compared)
  set_tests_properties(linux-editor-pictures PROPERTIES TIMEOUT 600)
endif()
