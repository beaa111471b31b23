# The network tests run the local servers in-process and use a scripted
# HTTP peer of their own.
if(TARGET duskmoor_account)
  target_link_libraries(net_tests PRIVATE duskmoor_account PkgConfig::HTTPLIB)
endif()
if(TARGET duskmoor_world)
  target_link_libraries(net_tests PRIVATE duskmoor_world)
endif()
target_link_libraries(net_tests PRIVATE OpenSSL::SSL)
