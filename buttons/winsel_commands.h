// The command language of a Winsel button's parameter text.
//
// A command is a lower-case letter followed directly by its argument:
//
//   o<window>   open a panel window     every "o", in text order, on each click
//   c<window>   close a panel window    every "c", in text order, on each click
//   t<window>   toggle a panel window   every "t", in text order, on each click
//   p<number>   stepping key events     the first "p" only, on each click
//   b<number>   the button's picture    the first "b" only, at install
//   h<tooltip>  the button's tooltip    the first "h" only, at install
//
// Letters count wherever they stand, even inside another command's argument
// ("omain_panel" also holds a "p"). The first "/", "#" or "'" starts a comment
// that runs to the end of the text: no letter at or after it counts. Each
// argument reader stops where its syntax ends, so it may read past the comment
// character ("o5#" opens window 5).
//
// Nothing in a text is an error: a missing argument, an unknown name or a
// number out of range skips the command or reads as 0. Numbers saturate at the
// limits of a signed 32-bit integer instead of wrapping, and a click fires at
// most kMaxStepsPerClick stepping events, so no text can make one click run
// for long or read a wrapped number as a valid one.
#pragma once

#include <cstdint>

#include "framework/gauge_records.h"
#include "framework/key_events.h"

// The most stepping key events one click fires; larger counts fire this many.
// A step event moves a host setting by one notch, and no panel control has
// anywhere near a thousand notches (a one-degree selector turns a full circle
// in 360), so a designer never meets the cap; yet it keeps a stray
// "p999999999" from queueing a billion key events within one click.
constexpr int32_t kMaxStepsPerClick = 1000;

// Key events of the "p" command, always fired with value 0.
constexpr uint32_t kStepDownEvent = event::kStepDown;  // fired -n times for n < 0
constexpr uint32_t kStepUpEvent = event::kStepUp;      // fired n times for n > 0
constexpr uint32_t kStepZeroEvent = event::kStepZero;  // fired once for n = 0

// Applies the install commands ("b", "h") of the gauge's parameter text to the
// gauge's own records: the root element's bitmap id and the tooltip id of the
// first mouse entry. A null or empty text, or a picture number that is not one
// of the module's bitmaps (10 to 310 in steps of 10), leaves both untouched.
void winsel_apply_install_commands(GaugeHeader* gauge);

// Runs the click commands of a stored text: all opens, then all closes, then
// all toggles, then the steps. A null or empty text toggles panel window 0.
void winsel_run_click_commands(const char* text);
