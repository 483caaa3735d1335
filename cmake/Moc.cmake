# arm_use_fast_moc(target...): the targets' AUTOMOC runs moc through cmake/moc-own-headers.
if(NOT WIN32)
  get_target_property(ARM_REAL_MOC Qt6::moc IMPORTED_LOCATION)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/moc-own-headers.in ${CMAKE_BINARY_DIR}/moc-own-headers
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

function(arm_use_fast_moc)
  if(NOT WIN32)
    set_target_properties(${ARGN} PROPERTIES AUTOMOC_EXECUTABLE ${CMAKE_BINARY_DIR}/moc-own-headers)
  endif()
endfunction()
