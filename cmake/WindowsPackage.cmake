# What a Windows user gets, made from Brellow.exe as built (whose debug information the build
# already keeps apart, in app/Brellow.exe.debug, named by the program's debug link):
# - app/dist/Brellow.exe: the program without its symbol table either, about half the size, its
#   debug link kept; and Brellow.exe.debug beside the packages, so a debugger given both reads
#   crash addresses as functions and lines;
# - Brellow-<version>-win64.zip (win32 for the i686 build): that program, a short readme and the
#   licence, made by `cpack -G ZIP` in the build folder (scripts/build-windows.sh does it);
# - Brellow-<version>-win64.msi, the installer (dist/windows/Brellow.wxs), built by wixl through
#   dist/windows/build-msi.sh as the target brellow_msi, part of every 64-bit build (a second).
if(NOT TARGET Brellow)
  return()
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(brellow_package_arch win64)
else()
  set(brellow_package_arch win32)
endif()

set(brellow_shipped_dir ${CMAKE_BINARY_DIR}/app/dist)
set(brellow_shipped_exe ${brellow_shipped_dir}/Brellow.exe)
set(brellow_debug_file ${CMAKE_BINARY_DIR}/Brellow.exe.debug)
add_custom_command(OUTPUT ${brellow_shipped_exe} ${brellow_debug_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${brellow_shipped_dir}
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
    ${BRELLOW_MINGW_OBJCOPY} --strip-all $<TARGET_FILE:Brellow> ${brellow_shipped_exe}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Brellow>.debug ${brellow_debug_file}
  DEPENDS Brellow
  COMMENT "The shipped Brellow.exe, and Brellow.exe.debug beside the packages")
add_custom_target(brellow_shipped ALL DEPENDS ${brellow_shipped_exe} ${brellow_debug_file})

install(PROGRAMS ${brellow_shipped_exe} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/dist/windows/README.txt DESTINATION .)
# The licence, with the line ends Windows' own editors expect.
set(brellow_license ${CMAKE_BINARY_DIR}/LICENSE.txt)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${brellow_license} @ONLY NEWLINE_STYLE WIN32)
install(FILES ${brellow_license} DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Brellow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Brellow-${PROJECT_VERSION}-${brellow_package_arch})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)

# The installer. Windows Installer compares versions of three fields, so the project's version
# gets its third (0 when it has none).
if(NOT brellow_package_arch STREQUAL win64)
  return()
endif()
find_program(BRELLOW_WIXL wixl)
find_program(BRELLOW_MSIBUILD msibuild)
if(NOT BRELLOW_WIXL OR NOT BRELLOW_MSIBUILD)
  message(STATUS "wixl or msibuild not found: no .msi (scripts/install-deps.sh installs them)")
  return()
endif()
set(brellow_msi_version
    ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
if(PROJECT_VERSION_PATCH STREQUAL "")
  set(brellow_msi_version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0)
endif()
set(brellow_msi ${CMAKE_BINARY_DIR}/Brellow-${PROJECT_VERSION}-win64.msi)
set(brellow_wxs ${PROJECT_SOURCE_DIR}/dist/windows/Brellow.wxs)
set(brellow_build_msi ${PROJECT_SOURCE_DIR}/dist/windows/build-msi.sh)
# wixl takes its source files by paths relative to where it runs (absolute ones it refuses).
file(RELATIVE_PATH wixl_exe ${CMAKE_BINARY_DIR} ${brellow_shipped_exe})
file(RELATIVE_PATH wixl_readme ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/dist/windows/README.txt)
# Brellow.exe's version as its version resource gives it (app/CMakeLists.txt), for the File table.
set(brellow_file_version "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
add_custom_command(OUTPUT ${brellow_msi}
  COMMAND bash ${brellow_build_msi} ${brellow_msi} ${brellow_msi_version} ${brellow_file_version}
          "${BRELLOW_PUBLISHER}" ${wixl_exe} app/Brellow.ico ${wixl_readme} LICENSE.txt
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS ${brellow_wxs} ${brellow_build_msi} ${brellow_shipped_exe}
          ${PROJECT_SOURCE_DIR}/dist/windows/README.txt ${brellow_license}
  COMMENT "Building Brellow-${PROJECT_VERSION}-win64.msi")
add_custom_target(brellow_msi ALL DEPENDS ${brellow_msi})
