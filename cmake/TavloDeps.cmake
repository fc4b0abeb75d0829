# One imported target per Debian dependency: find_package where the package
# ships a CMake config, pkg-config otherwise.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent DBus Multimedia MultimediaWidgets Svg Qml Quick QuickWidgets Test X11Extras)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)

if(TAVLO_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TAVLO_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Optional dependencies: found when installed; a folder that needs one
# links tavlo::<name> and fails clearly when it is missing.
function(tavlo_pkg name module)
  if(NOT TARGET tavlo::${name})
    pkg_check_modules(TAVLO_PKG_${name} QUIET IMPORTED_TARGET GLOBAL ${module})
    if(TAVLO_PKG_${name}_FOUND)
      add_library(tavlo::${name} ALIAS PkgConfig::TAVLO_PKG_${name})
    endif()
  endif()
endfunction()

tavlo_pkg(ace ACE)
tavlo_pkg(minizip minizip)
tavlo_pkg(cjson libcjson)
# FFmpeg: the stand-in media engine and the push engine.
tavlo_pkg(avcodec libavcodec)
tavlo_pkg(avformat libavformat)
tavlo_pkg(avutil libavutil)
tavlo_pkg(swscale libswscale)
tavlo_pkg(swresample libswresample)
# Opus decoded at the engine's own rate.
tavlo_pkg(opus opus)
tavlo_pkg(jsoncpp jsoncpp)
tavlo_pkg(cares libcares)
tavlo_pkg(pulse libpulse)
tavlo_pkg(xcb xcb)
# A window's own picture (composite) read through shared memory (shm).
tavlo_pkg(xcb_composite xcb-composite)
tavlo_pkg(xcb_shm xcb-shm)
tavlo_pkg(x11 x11)
tavlo_pkg(png libpng)

# Poco (the back-end stand-in's HTTP server): one target for the components
# the project uses.
if(NOT TARGET tavlo::poco)
  find_package(Poco CONFIG QUIET COMPONENTS Foundation Net NetSSL Crypto Util JSON)
  if(Poco_FOUND)
    add_library(tavlo_poco INTERFACE IMPORTED GLOBAL)
    target_link_libraries(tavlo_poco INTERFACE
      Poco::Foundation Poco::Net Poco::NetSSL Poco::Crypto Poco::Util Poco::JSON)
    add_library(tavlo::poco ALIAS tavlo_poco)
  endif()
endif()

# protobuf 3.21 (the real-time signalling message set): the full runtime and
# the compiler, which CMake's protobuf_generate runs at build time.
if(NOT TARGET tavlo::protobuf)
  find_package(Protobuf QUIET)
  if(Protobuf_FOUND AND Protobuf_PROTOC_EXECUTABLE)
    add_library(tavlo_protobuf INTERFACE IMPORTED GLOBAL)
    target_link_libraries(tavlo_protobuf INTERFACE protobuf::libprotobuf)
    add_library(tavlo::protobuf ALIAS tavlo_protobuf)
  endif()
endif()
