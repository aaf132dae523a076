# Every folder of code is one static library whose sources are all the .cpp
# files in it; every test file is one test program; every bench file one
# bench program. Adding a file needs no edit of a CMakeLists.

set(KIV_ROOT ${CMAKE_SOURCE_DIR})

function(kiv_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    set(srcs ${KIV_ROOT}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${KIV_ROOT} ${KIV_ROOT}/engine)
  target_link_libraries(${name} PUBLIC ${ARGN} Threads::Threads)
endfunction()

# kiv_tests(dir libs...): one GoogleTest program per tests/<dir>/*.cpp.
function(kiv_tests dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${KIV_ROOT}/tests/${dir}/*.cpp)
  string(REPLACE "/" "_" prefix ${dir})
  foreach(src ${srcs})
    get_filename_component(stem ${src} NAME_WLE)
    string(REPLACE "." "_" stem ${stem})
    set(t test_${prefix}_${stem})
    add_executable(${t} ${src})
    target_include_directories(${t} PRIVATE ${KIV_ROOT}/tests)
    target_compile_definitions(${t} PRIVATE KIV_FIXTURES="${KIV_ROOT}/tests/fixtures"
      KIV_BINARY_DIR="${CMAKE_BINARY_DIR}"
      KIV_CORPUS="${KIV_ROOT}/../shared/corpus")
    target_link_libraries(${t} PRIVATE ${ARGN} kiv_devsupport GTest::gtest GTest::gtest_main)
    # Tests never read the developer's own registry export.
    gtest_discover_tests(${t} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "KIV_REGISTRY=")
  endforeach()
endfunction()
