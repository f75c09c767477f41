# A fresh install of the build <build>, the old one removed first:
#   cmake -DBUILD=<build> -DPREFIX=<prefix> [-DDESTDIR=<root>] -P Install.cmake
#   cmake -DBUILD=<build> -DPACKAGES=<folder> -P Install.cmake     the .deb, through CPack
if(DEFINED PACKAGES)
  file(REMOVE_RECURSE ${PACKAGES})
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD}/CPackConfig.cmake -B ${PACKAGES}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  return()
endif()
if(DEFINED DESTDIR)
  file(REMOVE_RECURSE ${DESTDIR})
  set(ENV{DESTDIR} ${DESTDIR})
else()
  file(REMOVE_RECURSE ${PREFIX})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
