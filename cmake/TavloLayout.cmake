# The program layout: where each deliverable of the product lives. The build
# tree has this layout and `cmake --install` reproduces it under a prefix,
# so the demo, the tests and an installed copy all find one program beside
# another the same way (programs start each other from their own folder, the
# room service reads the engine set from "Strell8" beside libQZRoom).
#
# One row per deliverable: the target, then its folder below the top of the
# tree (build/ or the install prefix).
set(TAVLO_LAYOUT
  # programs the user or the client starts
  QZClient         bin
  QZReport         bin
  QZCefSubProcess  bin
  QZUpdate         bin
  voxmill          bin/QZEffect
  snapwell         bin
  QZPdfViewer      bin
  blobsender       bin
  QZCdnProbe       bin
  QZNetworkProbe   bin
  pico-speed       bin/QZEffect
  ferro-power      bin
  QZSystemMonitor  bin
  HostServiceModule bin
  QZRecordTool     bin
  qzipc-probe      bin
  AssistPanel      bin
  QZNetToolDetect  bin
  # started by the base library to update GStreamer's registry
  QZMediaPrepare   bin
  # shared libraries the programs link
  QZAssistant      lib
  QZAssistantQuick lib
  imora_svc        lib
  QZRoom           lib
  QZUIRoom         lib
  QZUIRoom1V1      lib
  QZUIRoom1VMv     lib
  QZUIRoom1VN      lib
  QZUIRoom1V4      lib
  QZCef            lib
  QZWhiteBoard     lib
  QZStudent        lib
  QZTeacher        lib
  QZDecorateQt     lib
  QZEmoji          lib
  QZVaultorConfig  lib
  QZRoomSetting    lib
  CrashTrap        lib
  tavlo_crash      lib
  tavlo_render     lib
  QZIPCModule      lib
  RtmpPushEngine   lib
  # the AV engine set, loaded by name
  AVRTStrellEx     lib/Strell8
  AgoraRtBridge    lib/Strell8
  AVRTStrell8      lib/Strell8
  korbo_sdk_pc     lib/Strell8
  clarivox         lib/Strell8
  strell_ua8       lib/Strell8
  # the out-of-class engine library, loaded by name beside the programs
  AVRTStrell       bin/Strell8
  # the face scene overlay, opened by path beside the programs
  FaceSceneOverlay bin
  # the face detection library and its detector, linked by the room service
  QZFaceDetect     lib
  facedetect       lib
  # the effect kit the beauty processor loads from the effect folder
  EffectManager    bin/QZEffect
  # the effect adapter library and the host program that opens it by path
  QZEffect         bin/QZEffect
  qzeffect-probe   bin/QZEffect
  # the video effect server's background replacement, beside it
  QZVideoEffect    bin/QZEffect
  QZVideoEffectApp bin/QZEffect
  # the beauty processor, started by the room service from the effect folder
  QZBeautyProcessor bin/QZEffect
  # the base library's videos and sounds, opened beside it at the first one
  QZMediaModule    lib
  # NetworkManager's answers over D-Bus, opened beside the base library
  QZNetworkManager lib
)

# Rows the build tree has for the tests and the demo's probes but an install
# leaves out: the package carries only what the product runs.
set(TAVLO_LAYOUT_NOT_INSTALLED qzipc-probe qzeffect-probe)

# Folders every deliverable searches for the libraries it links.
set(TAVLO_LAYOUT_LIBRARY_FOLDERS lib lib/Strell8)

# tavlo_product_file(SOURCE src DESTINATION folder [RENAME name] [CONFIGURE]
#                    [NOT_INSTALLED])
# A data file of the product (pictures, pages) placed below the top of the
# build tree and installed to the same folder. CONFIGURE substitutes @VAR@;
# NOT_INSTALLED keeps a tool's file in the build tree only.
function(tavlo_product_file)
  cmake_parse_arguments(A "CONFIGURE;NOT_INSTALLED" "SOURCE;DESTINATION;RENAME" "" ${ARGN})
  get_filename_component(name ${A_SOURCE} NAME)
  if(A_RENAME)
    set(name ${A_RENAME})
  endif()
  set(out ${CMAKE_BINARY_DIR}/${A_DESTINATION}/${name})
  if(A_CONFIGURE)
    configure_file(${A_SOURCE} ${out} @ONLY)
  else()
    configure_file(${A_SOURCE} ${out} COPYONLY)
  endif()
  if(NOT A_NOT_INSTALLED)
    install(FILES ${out} DESTINATION ${A_DESTINATION})
  endif()
endfunction()

# Puts each row's target in its folder (build and install alike) and gives it
# a run path relative to that folder. Called once, after every folder.
function(tavlo_apply_layout)
  list(LENGTH TAVLO_LAYOUT count)
  math(EXPR last "${count} - 1")
  set(products)
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET TAVLO_LAYOUT ${i} target)
    list(GET TAVLO_LAYOUT ${j} folder)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "layout: no target ${target}")
    endif()
    set(rpath)
    foreach(lib_folder IN LISTS TAVLO_LAYOUT_LIBRARY_FOLDERS)
      file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR}/${folder} ${CMAKE_BINARY_DIR}/${lib_folder})
      if(rel STREQUAL "")
        list(APPEND rpath "$ORIGIN")
      else()
        list(APPEND rpath "$ORIGIN/${rel}")
      endif()
    endforeach()
    # A row's own extra run path ("$ORIGIN": a program beside the library it links).
    get_target_property(extra_rpath ${target} TAVLO_EXTRA_RUNPATH)
    if(extra_rpath)
      list(PREPEND rpath ${extra_rpath})
    endif()
    get_target_property(type ${target} TYPE)
    set(installed TRUE)
    if(target IN_LIST TAVLO_LAYOUT_NOT_INSTALLED)
      set(installed FALSE)
    endif()
    if(type STREQUAL "EXECUTABLE")
      set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${folder})
      if(installed)
        install(TARGETS ${target} RUNTIME DESTINATION ${folder})
      endif()
    elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${folder})
      if(installed)
        install(TARGETS ${target} LIBRARY DESTINATION ${folder})
      endif()
    else()
      message(FATAL_ERROR "layout: ${target} is a ${type}, not a program or shared library")
    endif()
    # The build tree has the installed folders' layout, so the relative run
    # path serves both. CMake's own build run path would end in an empty
    # entry (room for the install's rewrite), which the loader reads as the
    # working folder: every library a start loads was first looked for in
    # whatever folder the program was started from.
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}" BUILD_WITH_INSTALL_RPATH ON)
    list(APPEND products ${target})
  endforeach()
  # `cmake --build build --target product` builds just what the demo runs.
  add_custom_target(product)
  add_dependencies(product ${products})
  foreach(helper tavlo-backend tavlo-standin-settings tavlo-saved-signin)
    if(TARGET ${helper})
      add_dependencies(product ${helper})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY TAVLO_PRODUCT_TARGETS ${products})
  # Where the demo runs them, the products load no library from outside
  # their own folders, the working folder included.
  if(TAVLO_TESTS)
    set(files)
    foreach(product IN LISTS products)
      list(APPEND files $<TARGET_FILE:${product}>)
    endforeach()
    add_test(NAME runpaths_of_the_built_products COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-runpaths ${files})
    set_tests_properties(runpaths_of_the_built_products PROPERTIES LABELS unit TIMEOUT 60)
  endif()
endfunction()

# The folders an install makes are for every user it is for, whatever the
# umask of whoever runs it: CMake makes a file's folders with mkdir and the
# umask (0700 under 077), while it gives each file its mode. A folder that
# was there before the install keeps its own mode. BEGIN comes before the
# first install rule, END after the last; both run for every component.
function(tavlo_install_folders_for_every_user when)
  if(when STREQUAL "BEGIN")
    install(CODE [[
      set(_tavlo_folders_before "")
      if(IS_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
        file(GLOB_RECURSE _tavlo_folders_before LIST_DIRECTORIES true
             "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*")
        list(APPEND _tavlo_folders_before "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
      endif()
    ]] ALL_COMPONENTS)
  else()
    install(CODE [[
      set(_tavlo_top "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
      set(_tavlo_made "")
      # (An install script runs without the project's policies: no
      # IN_LIST, no constants in conditions.)
      foreach(_tavlo_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        get_filename_component(_tavlo_folder "${_tavlo_file}" DIRECTORY)
        set(_tavlo_go 1)
        while(_tavlo_go)
          string(FIND "${_tavlo_folder}/" "${_tavlo_top}/" _tavlo_at)
          list(FIND _tavlo_made "${_tavlo_folder}" _tavlo_seen)
          list(FIND _tavlo_folders_before "${_tavlo_folder}" _tavlo_had)
          if(NOT _tavlo_at EQUAL 0 OR NOT _tavlo_seen EQUAL -1 OR NOT _tavlo_had EQUAL -1)
            set(_tavlo_go 0)
          else()
            list(APPEND _tavlo_made "${_tavlo_folder}")
            if(_tavlo_folder STREQUAL _tavlo_top)
              set(_tavlo_go 0)
            else()
              get_filename_component(_tavlo_folder "${_tavlo_folder}" DIRECTORY)
            endif()
          endif()
        endwhile()
      endforeach()
      if(_tavlo_made)
        file(CHMOD ${_tavlo_made} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
             GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      endif()
    ]] ALL_COMPONENTS)
  endif()
endfunction()
