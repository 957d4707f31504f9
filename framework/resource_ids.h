/* Resource ids of the modules' bitmaps and of the switch click wave.
 *
 * One header for both readers of these numbers: the resource scripts in
 * resources/ (windres runs them through the C preprocessor, and
 * tools/resource_bundle.py reads the same #defines for the native build) and
 * the gauge sources. Hence plain #defines and C comments, and the C++ part
 * kept out of the scripts' sight (windres defines RC_INVOKED).
 *
 * Two rules tie ids together:
 *   - the mask of a moving image or a sprite is the next id after its strip
 *     or texture: RESOURCE_MASK_OF(id), and mask_bitmap_id() in C++;
 *   - an icon of N bitmaps shows ids bitmap_id, bitmap_id + 1, ... in turn.
 */
#ifndef VELAN_RESOURCE_IDS_H
#define VELAN_RESOURCE_IDS_H

/* The mask rule, written once. */
#define RESOURCE_MASK_OF(bitmap) ((bitmap) + 1)

/* The switch click, a RIFF WAVE resource of type "WAVE" (Velan_Instr). */
#define WAVE_SWITCH_CLICK 390

/* ---------------------------------------------------------- Velan_Instr */

/* Airspeed: the km/h dial, the needle both dials share, the bezel, the knots dial. */
#define BMP_ASI_DIAL_KMH 10
#define BMP_ASI_NEEDLE 20
#define BMP_ASI_BEZEL 30
#define BMP_ASI_DIAL_KNOTS 40
/* Vertical speed. */
#define BMP_VSI_DIAL 50
#define BMP_VSI_NEEDLE 60
#define BMP_VSI_BEZEL 70
/* Altimeter: dial, pressure drum strip and its window mask, three pointers, bezel, knob. */
#define BMP_ALTI_DIAL 80
#define BMP_ALTI_DRUM 90
#define BMP_ALTI_DRUM_MASK RESOURCE_MASK_OF(BMP_ALTI_DRUM)
#define BMP_ALTI_HUNDREDS 100
#define BMP_ALTI_THOUSANDS 110
#define BMP_ALTI_TEN_THOUSANDS 120
#define BMP_ALTI_BEZEL 130
#define BMP_ALTI_KNOB 140
/* Throttle and mixture levers: shaft or mounting, and knob. */
#define BMP_THROTTLE_SHAFT 150
#define BMP_THROTTLE_KNOB 160
#define BMP_MIXTURE_SHAFT 170
#define BMP_MIXTURE_KNOB 180
/* G meter: dial, current needle, memory needle (both memories), bezel. */
#define BMP_GMETER_DIAL 200
#define BMP_GMETER_NEEDLE 210
#define BMP_GMETER_MEMORY_NEEDLE 220
#define BMP_GMETER_BEZEL 230
/* Fuel quantity, forward and aft alike. */
#define BMP_FUEL_QTY_DIAL 240
#define BMP_FUEL_QTY_NEEDLE 250
#define BMP_FUEL_QTY_BEZEL 260
/* Oil pressure. */
#define BMP_OIL_PRESS_DIAL 270
#define BMP_OIL_PRESS_NEEDLE 280
#define BMP_OIL_PRESS_BEZEL 290
/* Oil temperature. */
#define BMP_OIL_TEMP_DIAL 300
#define BMP_OIL_TEMP_NEEDLE 310
#define BMP_OIL_TEMP_BEZEL 320
/* Cylinder head temperature. */
#define BMP_CHT_DIAL 330
#define BMP_CHT_NEEDLE 340
#define BMP_CHT_BEZEL 350
/* Ammeter. */
#define BMP_AMPS_DIAL 360
#define BMP_AMPS_NEEDLE 370
#define BMP_AMPS_BEZEL 380
/* Two-position switches: background, lever down (off), lever up (on). */
#define BMP_SWITCH_BACK 400
#define BMP_SWITCH_DOWN 410
#define BMP_SWITCH_UP 411
/* Tachometer: dial, needle, bezel, and the hour counter's three drum strips with their masks. */
#define BMP_TACHO_DIAL 420
#define BMP_TACHO_NEEDLE 430
#define BMP_TACHO_BEZEL 440
#define BMP_TACHO_DRUM_BLACK 450
#define BMP_TACHO_DRUM_BLACK_MASK RESOURCE_MASK_OF(BMP_TACHO_DRUM_BLACK)
#define BMP_TACHO_DRUM_WHITE 460
#define BMP_TACHO_DRUM_WHITE_MASK RESOURCE_MASK_OF(BMP_TACHO_DRUM_WHITE)
#define BMP_TACHO_DRUM_TURNING 470
#define BMP_TACHO_DRUM_TURNING_MASK RESOURCE_MASK_OF(BMP_TACHO_DRUM_TURNING)
/* Warning lamps, all four alike: unlit, lit. */
#define BMP_LAMP_UNLIT 480
#define BMP_LAMP_LIT 490
/* Turn coordinator: dial, aircraft symbol, ball, tube lines, flag cover, bezel. */
#define BMP_TURN_DIAL 1000
#define BMP_TURN_SYMBOL 1010
#define BMP_TURN_BALL 1020
#define BMP_TURN_TUBE_LINES 1030
#define BMP_TURN_FLAG_COVER 1040
#define BMP_TURN_BEZEL 1050
/* Directional gyro: face, compass card and its mask, drift knob, bezel. */
#define BMP_GYRO_FACE 1060
#define BMP_GYRO_CARD 1070
#define BMP_GYRO_CARD_MASK RESOURCE_MASK_OF(BMP_GYRO_CARD)
#define BMP_GYRO_KNOB 1080
#define BMP_GYRO_BEZEL 1090
/* Attitude: face, pitch card and mask, bank card and mask, aircraft symbol, bezel. */
#define BMP_ATTITUDE_FACE 1100
#define BMP_ATTITUDE_PITCH_CARD 1110
#define BMP_ATTITUDE_PITCH_MASK RESOURCE_MASK_OF(BMP_ATTITUDE_PITCH_CARD)
#define BMP_ATTITUDE_BANK_CARD 1120
#define BMP_ATTITUDE_BANK_MASK RESOURCE_MASK_OF(BMP_ATTITUDE_BANK_CARD)
#define BMP_ATTITUDE_SYMBOL 1130
#define BMP_ATTITUDE_BEZEL 1140
/* Manifold pressure and fuel flow: dial, M needle, F needle, bezel. */
#define BMP_MAN_PRESS_DIAL 1150
#define BMP_MAN_PRESS_NEEDLE 1160
#define BMP_FUEL_FLOW_NEEDLE 1170
#define BMP_MAN_PRESS_BEZEL 1180
/* Inverted-flight ball: plate, ball, plate with the tube cut out. */
#define BMP_INV_BALL_PLATE 1190
#define BMP_INV_BALL_BALL 1200
#define BMP_INV_BALL_COVER 1210
/* Magnetic compass: housing, heading strip and its window mask. */
#define BMP_COMPASS_HOUSING 1220
#define BMP_COMPASS_STRIP 1230
#define BMP_COMPASS_STRIP_MASK RESOURCE_MASK_OF(BMP_COMPASS_STRIP)
/* NAV/GPS selector: plate, lever up (NAV), lever down (GPS). */
#define BMP_NAV_GPS_PLATE 1240
#define BMP_NAV_GPS_NAV 1250
#define BMP_NAV_GPS_GPS 1251
/* Magneto and starter key: face, then the key at OFF, R, L, BOTH, START. */
#define BMP_STARTER_FACE 1260
#define BMP_STARTER_OFF 1261
#define BMP_STARTER_RIGHT 1262
#define BMP_STARTER_LEFT 1263
#define BMP_STARTER_BOTH 1264
#define BMP_STARTER_START 1265
/* Chronograph: face, seconds, totaliser, minute and hour hands, case, bezel ring and its mask. */
#define BMP_CHRONO_FACE 1270
#define BMP_CHRONO_SECONDS 1280
#define BMP_CHRONO_TOTALISER 1290
#define BMP_CHRONO_MINUTES 1300
#define BMP_CHRONO_HOURS 1310
#define BMP_CHRONO_CASE 1320
#define BMP_CHRONO_BEZEL 1330
#define BMP_CHRONO_BEZEL_MASK RESOURCE_MASK_OF(BMP_CHRONO_BEZEL)

/* ---------------------------------------------------------- Winsel */

/* The 31 button pictures: picture n (1 .. 31) is bitmap n * 10, the numbers a
 * button's "b" command names. */
#define WINSEL_BITMAP_STEP 10
#define WINSEL_BITMAP(n) ((n) * WINSEL_BITMAP_STEP)
#define WINSEL_BITMAP_FIRST WINSEL_BITMAP(1)
#define WINSEL_BITMAP_LAST WINSEL_BITMAP(31)

#ifndef RC_INVOKED
#include <cstdint>

// The mask a moving image or a sprite is seen through.
constexpr uint32_t mask_bitmap_id(uint32_t bitmap_id) { return RESOURCE_MASK_OF(bitmap_id); }
#endif

#endif /* VELAN_RESOURCE_IDS_H */
