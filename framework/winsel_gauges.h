// The headers of Winsel's 31 buttons, defined in buttons/.
#pragma once

#include "gauge_records.h"

// These are plain GaugeHeader records, so the linkage takes each one's address directly rather
// than a head member as Velan_Instr does. The two-digit numbers keep them in the same order as the
// linkage's list.
extern GaugeHeader button01_header;
extern GaugeHeader button02_header;
extern GaugeHeader button03_header;
extern GaugeHeader button04_header;
extern GaugeHeader button05_header;
extern GaugeHeader button06_header;
extern GaugeHeader button07_header;
extern GaugeHeader button08_header;
extern GaugeHeader button09_header;
extern GaugeHeader button10_header;
extern GaugeHeader button11_header;
extern GaugeHeader button12_header;
extern GaugeHeader button13_header;
extern GaugeHeader button14_header;
extern GaugeHeader button15_header;
extern GaugeHeader button16_header;
extern GaugeHeader button17_header;
extern GaugeHeader button18_header;
extern GaugeHeader button19_header;
extern GaugeHeader button20_header;
extern GaugeHeader button21_header;
extern GaugeHeader button22_header;
extern GaugeHeader button23_header;
extern GaugeHeader button24_header;
extern GaugeHeader button25_header;
extern GaugeHeader button26_header;
extern GaugeHeader button27_header;
extern GaugeHeader button28_header;
extern GaugeHeader button29_header;
extern GaugeHeader button30_header;
// A 32nd button would need its declaration here, an entry before the linkage's nullptr and a count
// of 32.
extern GaugeHeader button31_header;
