# The host's rooms, lowest first, and the sources of each. A room may use
# (include, link) only the rooms before it in PANELHOST_ROOMS; the test
# host_rooms (tests/check_rooms.py) fails on an include that runs upward.
# host/CMakeLists.txt builds one library per room from these lists, and the
# fuzz build compiles the same lists instrumented.
#
#   bounds     limits on input: the pixel budget, saturating arithmetic,
#              input files, printable text
#   loading    module files: native libraries, 32-bit Windows files on the
#              emulated CPU, the record checks, files named by a panel
#   worker     the sandboxed process each emulated module runs in, and the
#              host's end of it
#   resources  a module's bitmaps and BMP files
#   model      the aircraft and panel state: variables, key events, windows,
#              failures; the aircraft model (engine and electrics); the demo
#              flight; tooltip texts
#   recording  flights as files: the recording format (CSV with units), its
#              writer and reader, JSBSim's CSV output read, replay by rows
#   services   the panel service table bound to the host state
#   sound      what the host sees of the modules' sounds
#   frame      one refresh of a gauge: its element chain to draw states
#   mouse      a gauge's mouse rectangles and the pointer over them
#   session    the running gauge instances, their frames and the pointer
#   panel      panel.cfg: its file (parsing), its loading into a session,
#              its layout on the screen (geometry and hit testing)
#   render     pixels: gauges, panels, contact sheets, PNG files
#   views      what one client sees (the screen, a window, a gauge) at its
#              own scale, each with its own changed-only redraw
#   flight     the flight model (JSBSim) as a child process in a network
#              namespace of its own: its values into the variables, the
#              controls into it, its health; its scripts flown headless
#   feed       a running simulator's stream in (FlightGear's UDP packets,
#              checked whole) and the panel's controls out to its console
#   live       the live panel: frame thread, controls, pointer, the changed
#              rectangles of the screen and the views, the modules' sounds,
#              the recorder and replay, its files watched and loaded again;
#              no HTTP
#   web        the live panel's web server and page
#   cli        the command line
set(PANELHOST_ROOMS bounds loading worker resources model recording services sound frame mouse session panel render views flight feed live web cli)

set(panelhost_bounds_sources bounds/pixel_budget.cpp bounds/input_files.cpp bounds/printable_text.cpp)
set(panelhost_loading_sources loading/module_file.cpp loading/folder_files.cpp loading/pe_image.cpp loading/elf_exports.cpp)
set(panelhost_loading_emulation_sources
  loading/i686/machine.cpp loading/i686/windows_api.cpp loading/i686/entry_points.cpp
  loading/i686/guest_module.cpp loading/i686/emulated_module.cpp
  loading/i686/windows/kernel32.cpp loading/i686/windows/msvcrt.cpp loading/i686/windows/user32.cpp
  loading/i686/windows/winmm.cpp loading/i686/windows/dsound.cpp)
set(panelhost_worker_sources worker/module_worker.cpp)
set(panelhost_resources_sources resources/module_bitmaps.cpp resources/bmp_file.cpp)
set(panelhost_model_sources model/host_state.cpp model/tooltips.cpp model/demo_flight.cpp model/aircraft_model.cpp
  model/variable_values.cpp)
set(panelhost_recording_sources
  recording/flight_recording.cpp recording/jsbsim_columns.cpp recording/recording_player.cpp)
set(panelhost_services_sources services/panel_services.cpp)
set(panelhost_sound_observed_sources sound/standin_sounds.cpp)
set(panelhost_sound_unobserved_sources sound/unobserved_sounds.cpp)
set(panelhost_frame_sources frame/draw_rules.cpp frame/frame_update.cpp frame/frame_calls.cpp)
set(panelhost_mouse_sources mouse/mouse_map.cpp)
set(panelhost_session_sources session/panel_session.cpp)
set(panelhost_panel_sources panel/panel_file.cpp panel/panel_loader.cpp panel/panel_layout.cpp)
set(panelhost_render_sources
  render/gauge_renderer.cpp render/contact_sheet.cpp render/png_file.cpp render/panel_renderer.cpp
  render/panel_marks.cpp render/loaded_folder.cpp render/changed_only_renderer.cpp)
set(panelhost_flight_sources
  flight/flight_link.cpp flight/model_process.cpp flight/flight_model.cpp flight/flight_coupling.cpp
  flight/model_script.cpp flight/air_trim.cpp)
set(panelhost_feed_sources feed/flightgear_packet.cpp feed/flightgear_link.cpp)
set(panelhost_views_sources views/panel_view.cpp)
set(panelhost_live_sources
  live/live_controls.cpp live/live_panel.cpp live/screen_changes.cpp live/live_views.cpp live/live_sounds.cpp
  live/live_recorder.cpp live/file_watch.cpp)
set(panelhost_web_sources web/live_routes.cpp web/web_server.cpp)
set(panelhost_cli_sources
  cli/json_report.cpp cli/commands.cpp cli/panel_command.cpp cli/script.cpp cli/vocabulary_command.cpp)

# The sources of the rooms every build has, bounds to panel, natively.
function(panelhost_core_sources out prefix)
  set(sources)
  foreach(list bounds loading loading_emulation resources model recording services sound_observed frame mouse session panel)
    foreach(source IN LISTS panelhost_${list}_sources)
      list(APPEND sources ${prefix}${source})
    endforeach()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
