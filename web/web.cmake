# The game for a browser page, built with emscripten from the same sources as the window
# (bash scripts/setup.sh web). The C libraries come from ALPACA_WEB_PREFIXES, the folders
# that scripts/web_libs.sh installed them into; the page itself is web/index.html.
set(ALPACA_WEB_PREFIXES "" CACHE STRING "Install folders of the emscripten builds of SDL2, SDL2_image, SDL2_ttf, SDL2_mixer and freetype")
set(ALPACA_WEB_FONT "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf" CACHE FILEPATH "The font packed with the page")

file(GLOB_RECURSE ALPACA_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
# The window's front-end and the Recast navigation mesh stay on the desktop.
list(FILTER ALPACA_SOURCES EXCLUDE REGEX ".*/src/app/(main|play_command)\\.cpp$")
list(FILTER ALPACA_SOURCES EXCLUDE REGEX ".*/src/platform/recast_navigation\\.cpp$")
list(FILTER ALPACA_SOURCES EXCLUDE REGEX ".*/src/app/web/.*")

# nlohmann's JSON is headers only: its folder alone, not the host's whole include tree.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host-include)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/host-include/nlohmann SYMBOLIC)

set(web_includes ${CMAKE_SOURCE_DIR}/web/include ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/host-include)
set(web_libs "")
foreach(prefix ${ALPACA_WEB_PREFIXES})
  list(APPEND web_includes ${prefix}/include ${prefix}/include/SDL2)
endforeach()
# Order matters for static libraries: the users first.
foreach(lib SDL2_ttf SDL2_image SDL2_mixer freetype SDL2)
  set(found "")
  foreach(prefix ${ALPACA_WEB_PREFIXES})
    if(EXISTS ${prefix}/lib/lib${lib}.a)
      set(found ${prefix}/lib/lib${lib}.a)
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "no emscripten build of ${lib} in ALPACA_WEB_PREFIXES (scripts/web_libs.sh makes them)")
  endif()
  list(APPEND web_libs ${found})
endforeach()

# Exceptions are caught (a malformed file is an error the game reports, never a crash), with
# the browsers' own WebAssembly exceptions: free until one is thrown.
add_compile_options(-fwasm-exceptions)
# Coroutines come from the older library's std::experimental (see web/include/coroutine).
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_library(alpaca_core STATIC ${ALPACA_SOURCES})
target_include_directories(alpaca_core PUBLIC ${web_includes})
target_compile_definitions(alpaca_core PUBLIC ALPACA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

add_executable(alpaca ${CMAKE_SOURCE_DIR}/src/app/web/web_main.cpp ${CMAKE_SOURCE_DIR}/src/app/web/scene_warmup.cpp)
target_link_libraries(alpaca PRIVATE alpaca_core ${web_libs})
set_target_properties(alpaca PROPERTIES SUFFIX ".js")
target_link_options(alpaca PRIVATE
  -fwasm-exceptions -sUSE_SDL=0 -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sMAXIMUM_MEMORY=1GB -sFORCE_FILESYSTEM=1
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/web/library.js"
  "-sEXPORTED_FUNCTIONS=_main,_alpaca_state,_alpaca_element,_alpaca_info,_alpaca_measure"
  "-sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,FS,addRunDependency,removeRunDependency"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
  "SHELL:--preload-file ${ALPACA_WEB_FONT}@${ALPACA_WEB_FONT}")

# The page beside the program. Its loading screen shows the splash screen's logo from the
# first paint, so the picture is written into the page rather than fetched after it.
foreach(f alpaca.css page.js)
  configure_file(${CMAKE_SOURCE_DIR}/web/${f} ${CMAKE_BINARY_DIR}/${f} COPYONLY)
endforeach()
set(splash_logo ${CMAKE_SOURCE_DIR}/content/art/logo/splash_logo.svg)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/index.html ${splash_logo})
file(READ ${CMAKE_SOURCE_DIR}/web/index.html page_html)
file(READ ${splash_logo} logo_svg)
string(REGEX REPLACE "<\\?xml[^>]*>" "" logo_svg "${logo_svg}")
string(STRIP "${logo_svg}" logo_svg)
string(REPLACE "<!--splash-logo-->" "${logo_svg}" page_html "${page_html}")
file(WRITE ${CMAKE_BINARY_DIR}/index.html.new "${page_html}")
file(COPY_FILE ${CMAKE_BINARY_DIR}/index.html.new ${CMAKE_BINARY_DIR}/index.html ONLY_IF_DIFFERENT)
# The tab's icon is the alpaca itself.
configure_file(${CMAKE_SOURCE_DIR}/content/art/alpaca/se_idle.svg ${CMAKE_BINARY_DIR}/icon.svg COPYONLY)
target_link_options(alpaca PRIVATE -lidbfs.js)
