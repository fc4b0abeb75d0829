/*
 * Turns the sound client calls listed here into pointers looked up at run time, while the code
 * that makes them keeps its ordinary spelling. The library's own header comes before the defines,
 * so its declarations are read unchanged and still give each pointer its exact type. A call
 * without a line here stays a normal reference that the linker must resolve, so new calls need
 * their own line.
 */
#pragma once

// The sound server's client calls, opened at the first audio session or
// volume reading (utils/LateLibrary.h): libpulse and its codec libraries
// are not mapped while the program starts.
#include "utils/LateLibrary.h"

#include <pulse/pulseaudio.h>

// Meant to be reached through the defines below: there the name is already being expanded and
// passes through untouched. Written directly as TAVLO_PULSE(pa_strerror), the argument would
// expand first and the result would not compile.
#define TAVLO_PULSE(name) TAVLO_LATE_CALL("libpulse.so.0", name)

// Without parameters, the name also works as a plain function pointer: pa_strerror(e) becomes
// lambda()(e), and pa_strerror alone yields the pointer. Forms such as &pa_strerror or
// ::pa_strerror do not compile.
#define pa_context_connect TAVLO_PULSE(pa_context_connect)
#define pa_context_disconnect TAVLO_PULSE(pa_context_disconnect)
#define pa_context_errno TAVLO_PULSE(pa_context_errno)
#define pa_context_get_server_info TAVLO_PULSE(pa_context_get_server_info)
#define pa_context_get_sink_info_by_name TAVLO_PULSE(pa_context_get_sink_info_by_name)
#define pa_context_get_sink_info_list TAVLO_PULSE(pa_context_get_sink_info_list)
#define pa_context_get_sink_input_info TAVLO_PULSE(pa_context_get_sink_input_info)
#define pa_context_get_sink_input_info_list TAVLO_PULSE(pa_context_get_sink_input_info_list)
#define pa_context_get_source_info_list TAVLO_PULSE(pa_context_get_source_info_list)
#define pa_context_get_state TAVLO_PULSE(pa_context_get_state)
#define pa_context_new_with_proplist TAVLO_PULSE(pa_context_new_with_proplist)
#define pa_context_set_sink_input_mute TAVLO_PULSE(pa_context_set_sink_input_mute)
#define pa_context_set_sink_input_volume TAVLO_PULSE(pa_context_set_sink_input_volume)
#define pa_context_set_state_callback TAVLO_PULSE(pa_context_set_state_callback)
#define pa_context_set_subscribe_callback TAVLO_PULSE(pa_context_set_subscribe_callback)
#define pa_context_subscribe TAVLO_PULSE(pa_context_subscribe)
#define pa_context_unref TAVLO_PULSE(pa_context_unref)
// The volume helpers only calculate, but their code is in the library too, so they can be what
// first opens it.
#define pa_cvolume_avg TAVLO_PULSE(pa_cvolume_avg)
#define pa_cvolume_set TAVLO_PULSE(pa_cvolume_set)
#define pa_gettimeofday TAVLO_PULSE(pa_gettimeofday)
#define pa_operation_cancel TAVLO_PULSE(pa_operation_cancel)
#define pa_operation_get_state TAVLO_PULSE(pa_operation_get_state)
#define pa_operation_set_state_callback TAVLO_PULSE(pa_operation_set_state_callback)
#define pa_operation_unref TAVLO_PULSE(pa_operation_unref)
#define pa_proplist_free TAVLO_PULSE(pa_proplist_free)
#define pa_proplist_gets TAVLO_PULSE(pa_proplist_gets)
#define pa_proplist_new TAVLO_PULSE(pa_proplist_new)
#define pa_proplist_sets TAVLO_PULSE(pa_proplist_sets)
#define pa_strerror TAVLO_PULSE(pa_strerror)
#define pa_sw_volume_from_linear TAVLO_PULSE(pa_sw_volume_from_linear)
#define pa_sw_volume_to_linear TAVLO_PULSE(pa_sw_volume_to_linear)
#define pa_threaded_mainloop_free TAVLO_PULSE(pa_threaded_mainloop_free)
#define pa_threaded_mainloop_get_api TAVLO_PULSE(pa_threaded_mainloop_get_api)
#define pa_threaded_mainloop_lock TAVLO_PULSE(pa_threaded_mainloop_lock)
#define pa_threaded_mainloop_new TAVLO_PULSE(pa_threaded_mainloop_new)
#define pa_threaded_mainloop_signal TAVLO_PULSE(pa_threaded_mainloop_signal)
#define pa_threaded_mainloop_start TAVLO_PULSE(pa_threaded_mainloop_start)
#define pa_threaded_mainloop_stop TAVLO_PULSE(pa_threaded_mainloop_stop)
#define pa_threaded_mainloop_unlock TAVLO_PULSE(pa_threaded_mainloop_unlock)
#define pa_threaded_mainloop_wait TAVLO_PULSE(pa_threaded_mainloop_wait)
#define pa_timeval_add TAVLO_PULSE(pa_timeval_add)
