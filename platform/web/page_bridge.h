// Web front end: the functions of the page's script that the C++ side calls
// (salon_library.js, linked in with --js-library).
#pragma once

extern "C" {
// Web Audio (see web_audio.h). Files are names in /assets.
void salon_audio_music_play(const char* file, int loop);
void salon_audio_music_pause();
void salon_audio_music_resume();
void salon_audio_music_volume(float volume);
int salon_audio_effect_play(const char* file, int loop, float pitch, float pan, float gain);
void salon_audio_stop_all();
// A sound file's bytes, read for the page's sound engine (web_audio.cpp, salon_sound_read).
void salon_audio_bytes(const void* data, int size);

// The canvas's box on the page in CSS pixels: left, top, width, height.
void salon_page_canvas_rect(double* out);
// The game has launched: the page's salon.dump() and salon.script() work from now on.
void salon_page_started();
// The first frame of the home screen is on the canvas: the loading screen can go.
void salon_page_first_frame();
// No WebGL: the page shows its message instead of the canvas.
void salon_page_no_webgl(const char* reason);
// One line on the browser's console: level 3 debug, 4 info, 5 warning, 6 error.
void salon_page_console(int level, const char* text);
// The screen the player is on now (a scene's name, e.g. "Level_Screen"), told when it changes.
void salon_page_screen(const char* name);
// The picture families asked for whose files have not arrived yet, comma-separated ("" when
// none), told when the list changes: the page fetches their packages first.
void salon_page_pictures_missing(const char* families);
// 1 while the game waits for pictures on show (its clock held, presses ignored), 0 after.
void salon_page_waiting(int waiting);
// 1 while a fade between screens runs, 0 after: its frames are no picture of a screen.
void salon_page_fading(int fading);
// The page follows every touch event's points from here on, to the fraction of a CSS pixel.
void salon_page_follow_touches();
// Within a touch event's handler: the exact CSS position of its touch `id` into out[0], out[1]
// (left as they are when the page has none).
void salon_page_touch_point(int id, double* out);
// A number that grows whenever the packages' files land in /assets (the first call starts
// counting): pictures found missing are looked for again only when it changed.
unsigned salon_page_files_landed();
// The width in device pixels to pick the picture set by: the page chose the set it downloads
// (a phone is measured upright; offline, the set it kept), and the program draws that one.
int salon_page_set_width();
// A seed for the engine's random numbers, different on every visit.
unsigned salon_page_random_seed();
}
