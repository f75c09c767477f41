# Where an installed Tevrano keeps its files (GNUInstallDirs), and a helper for data folders.
#
#   <prefix>/bin                     tevrano, tevrano-convert
#   TEVRANO_INSTALL_LIBRARYDIR       the movie extension ming.so (lib/tevrano/php)
#   TEVRANO_INSTALL_DATADIR          php.ini, convertcolors.php, help.html, data folders
#                                    (share/tevrano)
#
# The programs find both folders relative to their own (platform/ProgramFolder.h), from the
# relative paths fixed here, so a moved prefix keeps working. A build keeps everything beside
# the programs in TEVRANO_BIN_DIR.
include(GNUInstallDirs)

# The extension lies one folder down, so that packaging tools do not take it for a library
# of the system's loader (CPack would add ldconfig calls for a .so in lib/<name>/).
set(TEVRANO_INSTALL_LIBRARYDIR ${CMAKE_INSTALL_LIBDIR}/tevrano/php)
set(TEVRANO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tevrano)
file(RELATIVE_PATH TEVRANO_LIBRARY_FROM_PROGRAMS ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${TEVRANO_INSTALL_LIBRARYDIR})
file(RELATIVE_PATH TEVRANO_DATA_FROM_PROGRAMS ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${TEVRANO_INSTALL_DATADIR})

# tevrano_data_folder(<name> FOLDER <source folder>)
# tevrano_data_folder(<name> FILES <file>...)
# Ships a folder of data files (a whole source folder, or the files named): copied to
# TEVRANO_BIN_DIR/<name> by every build (so a build finds it beside the programs) and
# installed as TEVRANO_INSTALL_DATADIR/<name>. The program finds it with
# ProgramKit::DataPath("<name>").
function(tevrano_data_folder name)
  cmake_parse_arguments(PARSE_ARGV 1 DATA "" "FOLDER" "FILES")
  set(_target ${TEVRANO_BIN_DIR}/${name})
  set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/tevrano_data_${name}.stamp)
  if(DATA_FOLDER)
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${DATA_FOLDER}/*)
    set(_copy ${CMAKE_COMMAND} -E copy_directory ${DATA_FOLDER} ${_target})
    install(DIRECTORY ${DATA_FOLDER}/ DESTINATION ${TEVRANO_INSTALL_DATADIR}/${name})
  else()
    set(_files ${DATA_FILES})
    set(_copy ${CMAKE_COMMAND} -E copy ${DATA_FILES} ${_target})
    install(FILES ${DATA_FILES} DESTINATION ${TEVRANO_INSTALL_DATADIR}/${name})
  endif()
  add_custom_command(
    OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_target}
    COMMAND ${_copy}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${_files}
    COMMENT "Copying the data folder ${name} beside the programs"
    VERBATIM)
  add_custom_target(tevrano_data_${name} ALL DEPENDS ${_stamp})
endfunction()
