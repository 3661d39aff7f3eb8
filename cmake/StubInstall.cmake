# Installs a stub build: a maker's template naming a sample product, not a program users start; on
# Linux it stays out of the search path.
function(freshen_install_stub target)
  if(WIN32)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
  else()
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tessik-freshen COMPONENT client)
  endif()
endfunction()
