# The browser build's program: kotamoto.js and kotamoto.wasm, the packed assets (kotamoto.data) and
# our own page (web/), all in the build folder, which `make run-web` serves as it is.
set_target_properties(kotamoto PROPERTIES SUFFIX ".js")
target_link_options(kotamoto PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sFETCH=1 -lidbfs.js -sFORCE_FILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=['FS','callMain','ccall']" -sINVOKE_RUN=0
  # What the page calls in the program (app/web): named, they stay in however it is linked.
  "-sEXPORTED_FUNCTIONS=['_main','_km_probe','_km_typed']"
  # The sound, online, analytics and ad workers are made at start-up: waiting for the page to make
  # a worker would stall the thread that asked.
  -sPTHREAD_POOL_SIZE=8
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=268435456 -sMAXIMUM_MEMORY=2147483648
  -sTOTAL_STACK=8388608 -sDEFAULT_PTHREAD_STACK_SIZE=2097152
  -sEXIT_RUNTIME=0
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/app/web/PageLibrary.js"
  "SHELL:--preload-file ${KM_BUILD_ASSETS}@/assets")
add_dependencies(kotamoto km_assets)
set_property(TARGET kotamoto APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/app/web/PageLibrary.js)

file(GLOB KM_WEB_PAGE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/web/page/*)
add_custom_target(km_web_page ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KM_WEB_PAGE} ${CMAKE_BINARY_DIR}
  DEPENDS ${KM_WEB_PAGE})
