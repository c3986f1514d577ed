# The browser build's libraries: what scripts/install-web-deps built into its prefix, under the
# same target names the desktop's packages give, so the rest of the build reads the same.
set(KM_WEB_DEPS "$ENV{HOME}/.cache/kotamoto/web-deps" CACHE PATH "where scripts/install-web-deps keeps its builds")
if(DEFINED ENV{KM_WEB_DEPS})
  set(KM_WEB_DEPS "$ENV{KM_WEB_DEPS}")
endif()
set(KM_WEB_PREFIX ${KM_WEB_DEPS}/prefix)
if(NOT EXISTS ${KM_WEB_PREFIX}/stamps/sqlite)
  message(FATAL_ERROR "The web libraries are not built yet: run scripts/install-web-deps (looked in ${KM_WEB_PREFIX})")
endif()

# The game's workers (sound, network, analytics) stay threads in the browser; every object shares
# its memory with them.
add_compile_options(-pthread -fwasm-exceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-pthread -fwasm-exceptions)

include_directories(BEFORE SYSTEM ${CMAKE_CURRENT_LIST_DIR}/web-include)

function(km_web_library target)
  cmake_parse_arguments(ARG "" "" "INCLUDES;LIBS;LINK" ${ARGN})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set(includes)
  foreach(dir ${ARG_INCLUDES})
    list(APPEND includes ${KM_WEB_PREFIX}/include/${dir})
  endforeach()
  set(libs)
  foreach(lib ${ARG_LIBS})
    list(APPEND libs ${KM_WEB_PREFIX}/lib/lib${lib}.a)
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${includes}"
                                             INTERFACE_LINK_LIBRARIES "${libs};${ARG_LINK}")
endfunction()

km_web_library(SDL2::SDL2 INCLUDES SDL2 LIBS SDL2)
km_web_library(Freetype::Freetype INCLUDES freetype2 LIBS freetype)
km_web_library(SQLite::SQLite3 INCLUDES . LIBS sqlite3)
km_web_library(nlohmann_json::nlohmann_json INCLUDES .)
km_web_library(glm::glm INCLUDES .)
km_web_library(PkgConfig::VORBIS INCLUDES . LIBS vorbisfile vorbis ogg)
# The browser draws through WebGL and fetches through the page: nothing to link for those.
km_web_library(OpenGL::OpenGL)
km_web_library(OpenGL::EGL)
km_web_library(CURL::libcurl)
km_web_library(PkgConfig::HTTPLIB)
set(BULLET_INCLUDE_DIRS ${KM_WEB_PREFIX}/include/bullet)
set(BULLET_LIBRARIES ${KM_WEB_PREFIX}/lib/libBulletDynamics.a ${KM_WEB_PREFIX}/lib/libBulletCollision.a
                     ${KM_WEB_PREFIX}/lib/libLinearMath.a)
set(RECAST_INCLUDE_DIR ${KM_WEB_PREFIX}/include)
set(RECAST_LIB ${KM_WEB_PREFIX}/lib/libRecast.a)
set(DETOUR_LIB ${KM_WEB_PREFIX}/lib/libDetour.a)
set(DETOUR_TILECACHE_LIB ${KM_WEB_PREFIX}/lib/libDetourTileCache.a)
set(STB_INCLUDE_DIR ${KM_WEB_PREFIX}/include)
