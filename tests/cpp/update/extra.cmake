# The update tests sign their own releases and serve them from an in-process server.
target_link_libraries(update_tests PRIVATE update_static_server OpenSSL::Crypto)
