// Records shared between a gauge module and the panel host.
//
// Every record here is a binary interface: fields follow each other in the
// order given, without padding, little-endian, with 32-bit pointers on the
// shipped i686 build. On 64-bit builds the same declarations are used with
// native pointers (the host built for that platform reads them the same way).
//
// Fields named host_* belong to the host: every module definition leaves them
// zero and module code never reads or writes them. Module code writes only into
// module statics, the Winsel root bitmap id and the Winsel parent tooltip id.
//
// Calling convention: every call across the interface (value callbacks, mouse
// handlers, gauge callbacks, element-list routines, panel services, module
// start/stop) uses GAUGE_CALL, which is __stdcall on 32-bit Windows, the usual
// convention of Windows callbacks, and the platform default everywhere else.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define GAUGE_CALL __stdcall
#else
#define GAUGE_CALL
#endif

#if defined(_WIN32)
#define GAUGE_EXPORT __declspec(dllexport)
#else
#define GAUGE_EXPORT __attribute__((visibility("default")))
#endif

// Records are packed to 4 bytes: a double may follow a single 32-bit word
// (HostVar::value sits at offset 12), which natural alignment would pad.
#pragma pack(push, 4)

struct GaugeHeader;
struct ElementHeader;
struct MouseRect;

// ---------------------------------------------------------------- variables

// Binding of one host variable: token in, current value out. Embedded in the
// elements that move; a module also builds one on the stack for lookup_var.
struct HostVar {
    uint32_t token;  // host variable number; 0 = none (the axis does not move)
    uint32_t host_reserved[2];
    double value;  // written by the host before callbacks run, and by lookup_var
    uint32_t host_cache[2];
};

// ---------------------------------------------------------------- elements

enum ElementKind : uint32_t {
    kStatic = 0,
    kNeedle = 1,
    kSlider = 3,
    kIcon = 4,
    kMovingImage = 5,
    kSprite = 6,
};

// One entry of a needle's scale table; entries stand in ascending value.
struct ScalePoint {
    int32_t x, y;  // point of the gauge the needle points at for this value
    double value;  // in the variable's (or the callback's) units
    double host_degrees;
};

// Failure key and the action the host applies when that failure is active.
// A list ends with key 0.
struct FailureRecord {
    uint32_t key;
    uint32_t action;
    uint32_t host_state;
};

// Head of every element record.
struct ElementHeader {
    ElementKind kind;
    uint32_t bitmap_id;  // resource id of the element's bitmap in the module
    int32_t x, y;        // position on the gauge
    int32_t host_origin[2];
    int32_t pivot_x, pivot_y;  // needle: pivot in its bitmap; sprite: pivot on the gauge
    GaugeHeader* gauge;        // owning gauge
    void* host_resource;
    ElementHeader** children;  // null-terminated list drawn on top, or null
    FailureRecord* failures;   // key-0-terminated list, or null
    uint32_t draw_flags;
    uint32_t draw_flags2;  // always 0
    uint32_t host_state;
};

struct NeedleElement;
struct SliderElement;
struct IconElement;
struct MovingImageElement;
struct SpriteElement;

// Value callbacks: the element in (its variables refreshed), the value the host
// uses in place of the variable's out.
using NeedleCallback = double(GAUGE_CALL*)(NeedleElement* element);
using SliderCallback = double(GAUGE_CALL*)(SliderElement* element);
using IconCallback = double(GAUGE_CALL*)(IconElement* element);
using MovingImageCallback = double(GAUGE_CALL*)(MovingImageElement* element);
using SpriteCallback = double(GAUGE_CALL*)(SpriteElement* element);

struct StaticElement {
    ElementHeader head;
    uint32_t host_state[9];
};

struct NeedleElement {
    ElementHeader head;
    HostVar var;
    uint32_t host_state[6];
    ScalePoint* scale;
    uint32_t scale_length;
    uint32_t host_state2[26];
    NeedleCallback callback;
    uint32_t host_state3[2];
};

struct SliderElement {
    ElementHeader head;
    HostVar x_var;
    uint32_t host_x;
    double x_scale;  // pixels per unit of the x value
    uint32_t host_x2;
    HostVar y_var;
    uint32_t host_y;
    double y_scale;  // pixels per unit of the y value
    uint32_t host_state[6];
    SliderCallback x_callback;
    SliderCallback y_callback;
    uint32_t host_state2[4];
};

struct IconElement {
    ElementHeader head;
    HostVar var;
    uint32_t host_state[3];
    double value_factor;  // 1.0 in every definition
    uint32_t host_state2;
    uint32_t bitmap_count;  // bitmaps bitmap_id, bitmap_id + 1, ...
    uint32_t host_state3[4];
    IconCallback callback;
    uint32_t host_state4;
};

struct MovingImageElement {
    ElementHeader head;
    HostVar x_var;
    uint32_t host_x;
    double x_min, x_max;  // value range mapped onto the strip's travel
    uint32_t host_x2;
    HostVar y_var;
    uint32_t host_y;
    double y_min, y_max;
    uint32_t host_state[21];
    MovingImageCallback x_callback;
    MovingImageCallback y_callback;
    uint32_t host_state2[4];
};

struct SpriteElement {
    ElementHeader head;
    HostVar x_var;
    uint32_t host_x;
    double x_scale;
    HostVar y_var;
    uint32_t host_y;
    double y_scale;
    HostVar rotation_var;
    uint32_t host_rotation;
    double rotation_scale;  // degrees per unit; positive turns anticlockwise
    float texture_scale_x, texture_scale_y;
    uint32_t host_state[32];
    SpriteCallback x_callback;
    SpriteCallback y_callback;
    SpriteCallback rotation_callback;
    uint32_t host_state2[6];
};

// ---------------------------------------------------------------- mouse

enum MouseRectKind : uint32_t {
    kMouseEnd = 0,
    kMouseParent = 1,
    kMouseChild = 2,
    kMouseEndParent = 3,
    kMouseExtra = 4,
};

// Cursor values and mouse event flags as the host knows them.
enum : int32_t { kCursorNone = -1, kCursorUpArrow = 1, kCursorDownArrow = 2, kCursorHand = 5 };
enum : uint32_t {
    kMouseLeftSingle = 0x20000000,
    kMouseLeftRepeat = 0x20200000,   // left click, repeated while held
    kMouseLeftDrag = 0x20800000,     // left click and left drag
};

// What a mouse handler receives: the pointer relative to the hit child box.
struct ClickRecord {
    int32_t x, y;
    uint32_t host_reserved;
    MouseRect* rect;  // the child that was hit; may be null
};

using MouseHandler = int32_t(GAUGE_CALL*)(ClickRecord* click, uint32_t event_flags);

struct MouseRect {
    MouseRectKind kind;
    int32_t x, y;  // relative to the enclosing parent's box
    int32_t width, height;
    int32_t cursor;
    uint32_t tooltip_id;  // shown over a parent box; 0 = none
    uint32_t event_flags;
    uint32_t event_id;  // key event fired by the host when handler is null; 0 = none
    MouseHandler handler;
    uint32_t host_state;
};

// ---------------------------------------------------------------- gauges

enum : int32_t { kServiceInstall = 2, kServiceKill = 12 };

// Gauge callback: the header, the service code, and (for kServiceInstall) the
// module's resource handle.
using GaugeCallback = void(GAUGE_CALL*)(GaugeHeader* gauge, int32_t service, uintptr_t extra);
using ElementListRoutine = uintptr_t(GAUGE_CALL*)();
using ElementListArgRoutine = uintptr_t(GAUGE_CALL*)(uint32_t argument);

// Version-700 header, the whole record of a Winsel gauge and the first part
// of a Velan_Instr one.
struct GaugeHeader {
    uint32_t version;  // 700 or 800
    const char* name;  // matched exactly by the panel configuration
    ElementHeader** elements;  // root element, then null
    ElementListRoutine query;
    ElementListArgRoutine install;
    ElementListRoutine initialize;
    ElementListRoutine update;
    ElementListArgRoutine generate;
    ElementListRoutine plot;
    ElementListRoutine kill;
    uint32_t host_state;
    uint32_t size_mm;
    uint32_t host_state2[8];
    MouseRect* mouse_rects;  // never null
    GaugeCallback callback;  // or null
    uint32_t host_state3;
    const char* parameters;  // written by the host before the gauge callback
    uint32_t host_state4[6];
};

// Version-800 header: the version-700 fields and 52 more host words.
struct GaugeHeader800 {
    GaugeHeader head;
    uint32_t host_extension[52];
};

// ---------------------------------------------------------------- module

using ModuleRoutine = void(GAUGE_CALL*)();

// Exported as Linkage. The null-terminated gauge list is part of the record:
// the first header pointer directly follows interface_version. A module
// defines its own record with the fixed-size list (see ModuleLinkageOf); the
// host reads it through this flexible view.
struct ModuleLinkage {
    uint32_t module_id;  // 0x13
    ModuleRoutine start;
    ModuleRoutine stop;
    uint32_t flags;
    uint32_t status;
    uint32_t interface_version;
    GaugeHeader* gauges[1];  // really as many as the module has, then null
};

template <std::size_t Count>
struct ModuleLinkageOf {
    uint32_t module_id;
    ModuleRoutine start;
    ModuleRoutine stop;
    uint32_t flags;
    uint32_t status;
    uint32_t interface_version;
    GaugeHeader* gauges[Count + 1];
};

constexpr uint32_t kModuleId = 0x13;
constexpr uint32_t kPanelServiceTableId = 0x0F;

// The host's panel services, in the order the host lays them out.
struct PanelServiceTable {
    uint32_t(GAUGE_CALL* trigger_key_event)(uint32_t event, uint32_t value);
    uint32_t(GAUGE_CALL* lookup_var)(HostVar* var);
    uint32_t(GAUGE_CALL* panel_window_open_ident)(uint32_t ident);
    uint32_t(GAUGE_CALL* panel_window_close_ident)(uint32_t ident);
    uint32_t(GAUGE_CALL* panel_window_toggle)(uint32_t ident);
    uintptr_t(GAUGE_CALL* element_list_query)(ElementHeader* element);
    uintptr_t(GAUGE_CALL* element_list_install)(ElementHeader* element, uint32_t argument);
    uintptr_t(GAUGE_CALL* element_list_initialize)(ElementHeader* element);
    uintptr_t(GAUGE_CALL* element_list_update)(ElementHeader* element);
    uintptr_t(GAUGE_CALL* element_list_generate)(ElementHeader* element, uint32_t argument);
    uintptr_t(GAUGE_CALL* element_list_plot)(ElementHeader* element);
    uintptr_t(GAUGE_CALL* element_list_kill)(ElementHeader* element);
};

// One entry of ImportTable: an identifier and the table the host hands over.
struct ImportEntry {
    uint32_t id;
    PanelServiceTable* table;  // null until the host writes it
};

#pragma pack(pop)

// ---------------------------------------------------------------- layout proof
//
// The shipped 32-bit build must match the host byte for byte.
#if UINTPTR_MAX == 0xFFFFFFFFu
#define GAUGE_LAYOUT(record, field, offset) static_assert(offsetof(record, field) == offset)
static_assert(sizeof(ImportEntry) * 2 == 16);
GAUGE_LAYOUT(ImportEntry, table, 4);

static_assert(sizeof(HostVar) == 28);
GAUGE_LAYOUT(HostVar, value, 12);

static_assert(sizeof(ScalePoint) == 24);
GAUGE_LAYOUT(ScalePoint, value, 8);
GAUGE_LAYOUT(ScalePoint, host_degrees, 16);

static_assert(sizeof(FailureRecord) == 12);
GAUGE_LAYOUT(FailureRecord, action, 4);

static_assert(sizeof(ElementHeader) == 60);
GAUGE_LAYOUT(ElementHeader, bitmap_id, 4);
GAUGE_LAYOUT(ElementHeader, x, 8);
GAUGE_LAYOUT(ElementHeader, y, 12);
GAUGE_LAYOUT(ElementHeader, pivot_x, 24);
GAUGE_LAYOUT(ElementHeader, pivot_y, 28);
GAUGE_LAYOUT(ElementHeader, gauge, 32);
GAUGE_LAYOUT(ElementHeader, children, 40);
GAUGE_LAYOUT(ElementHeader, failures, 44);
GAUGE_LAYOUT(ElementHeader, draw_flags, 48);
GAUGE_LAYOUT(ElementHeader, draw_flags2, 52);

static_assert(sizeof(StaticElement) == 96);

static_assert(sizeof(NeedleElement) == 236);
GAUGE_LAYOUT(NeedleElement, var, 60);
GAUGE_LAYOUT(NeedleElement, scale, 112);
GAUGE_LAYOUT(NeedleElement, scale_length, 116);
GAUGE_LAYOUT(NeedleElement, callback, 224);

static_assert(sizeof(SliderElement) == 192);
GAUGE_LAYOUT(SliderElement, x_var, 60);
GAUGE_LAYOUT(SliderElement, x_scale, 92);
GAUGE_LAYOUT(SliderElement, y_var, 104);
GAUGE_LAYOUT(SliderElement, y_scale, 136);
GAUGE_LAYOUT(SliderElement, x_callback, 168);
GAUGE_LAYOUT(SliderElement, y_callback, 172);

static_assert(sizeof(IconElement) == 140);
GAUGE_LAYOUT(IconElement, var, 60);
GAUGE_LAYOUT(IconElement, value_factor, 100);
GAUGE_LAYOUT(IconElement, bitmap_count, 112);
GAUGE_LAYOUT(IconElement, callback, 132);

static_assert(sizeof(MovingImageElement) == 268);
GAUGE_LAYOUT(MovingImageElement, x_var, 60);
GAUGE_LAYOUT(MovingImageElement, x_min, 92);
GAUGE_LAYOUT(MovingImageElement, x_max, 100);
GAUGE_LAYOUT(MovingImageElement, y_var, 112);
GAUGE_LAYOUT(MovingImageElement, y_min, 144);
GAUGE_LAYOUT(MovingImageElement, y_max, 152);
GAUGE_LAYOUT(MovingImageElement, x_callback, 244);
GAUGE_LAYOUT(MovingImageElement, y_callback, 248);

static_assert(sizeof(SpriteElement) == 352);
GAUGE_LAYOUT(SpriteElement, x_var, 60);
GAUGE_LAYOUT(SpriteElement, x_scale, 92);
GAUGE_LAYOUT(SpriteElement, y_var, 100);
GAUGE_LAYOUT(SpriteElement, y_scale, 132);
GAUGE_LAYOUT(SpriteElement, rotation_var, 140);
GAUGE_LAYOUT(SpriteElement, rotation_scale, 172);
GAUGE_LAYOUT(SpriteElement, texture_scale_x, 180);
GAUGE_LAYOUT(SpriteElement, texture_scale_y, 184);
GAUGE_LAYOUT(SpriteElement, x_callback, 316);
GAUGE_LAYOUT(SpriteElement, y_callback, 320);
GAUGE_LAYOUT(SpriteElement, rotation_callback, 324);

static_assert(sizeof(ClickRecord) == 16);
GAUGE_LAYOUT(ClickRecord, rect, 12);

static_assert(sizeof(MouseRect) == 44);
GAUGE_LAYOUT(MouseRect, x, 4);
GAUGE_LAYOUT(MouseRect, y, 8);
GAUGE_LAYOUT(MouseRect, width, 12);
GAUGE_LAYOUT(MouseRect, height, 16);
GAUGE_LAYOUT(MouseRect, cursor, 20);
GAUGE_LAYOUT(MouseRect, tooltip_id, 24);
GAUGE_LAYOUT(MouseRect, event_flags, 28);
GAUGE_LAYOUT(MouseRect, event_id, 32);
GAUGE_LAYOUT(MouseRect, handler, 36);

static_assert(sizeof(GaugeHeader) == 120);
GAUGE_LAYOUT(GaugeHeader, name, 4);
GAUGE_LAYOUT(GaugeHeader, elements, 8);
GAUGE_LAYOUT(GaugeHeader, query, 12);
GAUGE_LAYOUT(GaugeHeader, install, 16);
GAUGE_LAYOUT(GaugeHeader, initialize, 20);
GAUGE_LAYOUT(GaugeHeader, update, 24);
GAUGE_LAYOUT(GaugeHeader, generate, 28);
GAUGE_LAYOUT(GaugeHeader, plot, 32);
GAUGE_LAYOUT(GaugeHeader, kill, 36);
GAUGE_LAYOUT(GaugeHeader, size_mm, 44);
GAUGE_LAYOUT(GaugeHeader, mouse_rects, 80);
GAUGE_LAYOUT(GaugeHeader, callback, 84);
GAUGE_LAYOUT(GaugeHeader, parameters, 92);
static_assert(sizeof(GaugeHeader800) == 328);

GAUGE_LAYOUT(ModuleLinkage, start, 4);
GAUGE_LAYOUT(ModuleLinkage, stop, 8);
GAUGE_LAYOUT(ModuleLinkage, flags, 12);
GAUGE_LAYOUT(ModuleLinkage, status, 16);
GAUGE_LAYOUT(ModuleLinkage, interface_version, 20);
GAUGE_LAYOUT(ModuleLinkage, gauges, 24);
static_assert(sizeof(ModuleLinkageOf<38>) == 24 + 39 * 4);
static_assert(offsetof(ModuleLinkageOf<31>, gauges) == 24);
#undef GAUGE_LAYOUT
#endif
