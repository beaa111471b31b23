# Lua 5.4, compiled into the program from Debian's source package of the
# release the system ships (tools/bootstrap.sh unpacks it, patches applied).
# Built as C++: a script error unwinds host frames as an exception, so no
# destructor is ever skipped by a longjmp. Being ours, the interpreter's
# table layout is fixed at build time, which the data boundary relies on
# (native/src/lua_table_direct.cpp pins the release).
set(DUSKMOOR_LUA_SOURCE_DIR /usr/local/src/lua5.4 CACHE PATH "Unpacked Debian lua5.4 source package")
set(lua_src ${DUSKMOOR_LUA_SOURCE_DIR}/src)
if(NOT EXISTS ${lua_src}/lapi.c OR NOT EXISTS ${lua_src}/lua.hpp)
  message(FATAL_ERROR "Fonte do Lua 5.4 ausente em ${DUSKMOOR_LUA_SOURCE_DIR}: rode bash tools/bootstrap.sh")
endif()
file(GLOB lua_sources ${lua_src}/*.c)
list(REMOVE_ITEM lua_sources ${lua_src}/lua.c ${lua_src}/luac.c)
set_source_files_properties(${lua_sources} PROPERTIES LANGUAGE CXX)

# Debian's luaconf.h names the multiarch triplet in its module search paths.
set(lua_generated ${CMAKE_CURRENT_BINARY_DIR}/lua_generated)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(lua_multiarch ${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(lua_multiarch "${CMAKE_SYSTEM_PROCESSOR}-linux-gnu")
endif()
file(CONFIGURE OUTPUT ${lua_generated}/lua5.4-deb-multiarch.h
     CONTENT "#pragma once\n#define DEB_HOST_MULTIARCH \"${lua_multiarch}\"\n")

add_library(duskmoor_lua STATIC ${lua_sources})
# The flags of Debian's own build of the library.
target_compile_definitions(duskmoor_lua PUBLIC LUA_COMPAT_5_3 PRIVATE LUA_USE_LINUX)
set_target_properties(duskmoor_lua PROPERTIES CXX_STANDARD 17 CXX_EXTENSIONS ON)
# SYSTEM: the API's macros are C casts, which the project's warnings refuse.
target_include_directories(duskmoor_lua SYSTEM PUBLIC ${lua_src} ${lua_generated})
target_link_libraries(duskmoor_lua PUBLIC m ${CMAKE_DL_LIBS})
