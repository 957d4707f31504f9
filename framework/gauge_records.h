// Records shared between a gauge module and the panel host.
//
// Every record here is a binary interface: fields follow each other in the
// order given, without padding, little-endian, with 32-bit pointers on the
// shipped i686 build. On 64-bit builds the same declarations are used with
// native pointers (the host built for that platform reads them the same way).
//
// Each record that holds a pointer is declared once, as a template over a
// layout: NativeLayout gives the platform's own pointers (the records every
// module and the host use, under the plain names ElementHeader, GaugeHeader,
// ...), Guest32Layout gives 32-bit addresses (the records as the shipped
// i686 file holds them, which the host reads when it runs such a file on an
// emulated CPU: namespace guest32). The layout proof at the end holds for the
// 32-bit records on every build.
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

// Pointers as the platform has them.
struct NativeLayout {
    template <typename T>
    using pointer = T*;
    template <typename Function>
    using function = Function;  // already a pointer-to-function type
};

// Pointers as a 32-bit module holds them: addresses in its address space.
struct Guest32Layout {
    template <typename T>
    using pointer = uint32_t;
    template <typename Function>
    using function = uint32_t;
};

template <typename L>
struct BasicGaugeHeader;
template <typename L>
struct BasicElementHeader;
template <typename L>
struct BasicMouseRect;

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

// The name of an element kind, as the host's reports and messages spell it;
// null for a number that is no kind.
constexpr const char* element_kind_name(uint32_t kind) {
    switch (kind) {
        case kStatic: return "static";
        case kNeedle: return "needle";
        case kSlider: return "slider";
        case kIcon: return "icon";
        case kMovingImage: return "moving_image";
        case kSprite: return "sprite";
        default: return nullptr;
    }
}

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
template <typename L>
struct BasicElementHeader {
    ElementKind kind;
    uint32_t bitmap_id;  // resource id of the element's bitmap in the module
    int32_t x, y;        // position on the gauge
    int32_t host_origin[2];
    int32_t pivot_x, pivot_y;  // needle: pivot in its bitmap; sprite: pivot on the gauge
    typename L::template pointer<BasicGaugeHeader<L>> gauge;  // owning gauge
    typename L::template pointer<void> host_resource;
    typename L::template pointer<BasicElementHeader<L>*> children;  // null-terminated list drawn on top, or null
    typename L::template pointer<FailureRecord> failures;           // key-0-terminated list, or null
    uint32_t draw_flags;
    uint32_t draw_flags2;  // always 0
    uint32_t host_state;
};
using ElementHeader = BasicElementHeader<NativeLayout>;

template <typename L>
struct BasicNeedleElement;
template <typename L>
struct BasicSliderElement;
template <typename L>
struct BasicIconElement;
template <typename L>
struct BasicMovingImageElement;
template <typename L>
struct BasicSpriteElement;
using NeedleElement = BasicNeedleElement<NativeLayout>;
using SliderElement = BasicSliderElement<NativeLayout>;
using IconElement = BasicIconElement<NativeLayout>;
using MovingImageElement = BasicMovingImageElement<NativeLayout>;
using SpriteElement = BasicSpriteElement<NativeLayout>;

// Value callbacks: the element in (its variables refreshed), the value the host
// uses in place of the variable's out.
using NeedleCallback = double(GAUGE_CALL*)(NeedleElement* element);
using SliderCallback = double(GAUGE_CALL*)(SliderElement* element);
using IconCallback = double(GAUGE_CALL*)(IconElement* element);
using MovingImageCallback = double(GAUGE_CALL*)(MovingImageElement* element);
using SpriteCallback = double(GAUGE_CALL*)(SpriteElement* element);

template <typename L>
struct BasicStaticElement {
    BasicElementHeader<L> head;
    uint32_t host_state[9];
};
using StaticElement = BasicStaticElement<NativeLayout>;

template <typename L>
struct BasicNeedleElement {
    BasicElementHeader<L> head;
    HostVar var;
    uint32_t host_state[6];
    typename L::template pointer<ScalePoint> scale;
    uint32_t scale_length;
    uint32_t host_state2[26];
    typename L::template function<NeedleCallback> callback;
    uint32_t host_state3[2];
};

template <typename L>
struct BasicSliderElement {
    BasicElementHeader<L> head;
    HostVar x_var;
    uint32_t host_x;
    double x_scale;  // pixels per unit of the x value
    uint32_t host_x2;
    HostVar y_var;
    uint32_t host_y;
    double y_scale;  // pixels per unit of the y value
    uint32_t host_state[6];
    typename L::template function<SliderCallback> x_callback;
    typename L::template function<SliderCallback> y_callback;
    uint32_t host_state2[4];
};

template <typename L>
struct BasicIconElement {
    BasicElementHeader<L> head;
    HostVar var;
    uint32_t host_state[3];
    double value_factor;  // 1.0 in every definition
    uint32_t host_state2;
    uint32_t bitmap_count;  // bitmaps bitmap_id, bitmap_id + 1, ...
    uint32_t host_state3[4];
    typename L::template function<IconCallback> callback;
    uint32_t host_state4;
};

template <typename L>
struct BasicMovingImageElement {
    BasicElementHeader<L> head;
    HostVar x_var;
    uint32_t host_x;
    double x_min, x_max;  // value range mapped onto the strip's travel
    uint32_t host_x2;
    HostVar y_var;
    uint32_t host_y;
    double y_min, y_max;
    uint32_t host_state[21];
    typename L::template function<MovingImageCallback> x_callback;
    typename L::template function<MovingImageCallback> y_callback;
    uint32_t host_state2[4];
};

template <typename L>
struct BasicSpriteElement {
    BasicElementHeader<L> head;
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
    typename L::template function<SpriteCallback> x_callback;
    typename L::template function<SpriteCallback> y_callback;
    typename L::template function<SpriteCallback> rotation_callback;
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
template <typename L>
struct BasicClickRecord {
    int32_t x, y;
    uint32_t host_reserved;
    typename L::template pointer<BasicMouseRect<L>> rect;  // the child that was hit; may be null
};
using ClickRecord = BasicClickRecord<NativeLayout>;

using MouseHandler = int32_t(GAUGE_CALL*)(ClickRecord* click, uint32_t event_flags);

template <typename L>
struct BasicMouseRect {
    MouseRectKind kind;
    int32_t x, y;  // relative to the enclosing parent's box
    int32_t width, height;
    int32_t cursor;
    uint32_t tooltip_id;  // shown over a parent box; 0 = none
    uint32_t event_flags;
    uint32_t event_id;  // key event fired by the host when handler is null; 0 = none
    typename L::template function<MouseHandler> handler;
    uint32_t host_state;
};
using MouseRect = BasicMouseRect<NativeLayout>;

// ---------------------------------------------------------------- gauges

enum : int32_t { kServiceInstall = 2, kServiceKill = 12 };

using GaugeHeader = BasicGaugeHeader<NativeLayout>;

// Gauge callback: the header, the service code, and (for kServiceInstall) the
// module's resource handle.
using GaugeCallback = void(GAUGE_CALL*)(GaugeHeader* gauge, int32_t service, uintptr_t extra);
using ElementListRoutine = uintptr_t(GAUGE_CALL*)();
using ElementListArgRoutine = uintptr_t(GAUGE_CALL*)(uint32_t argument);

// Version-700 header, the whole record of a Winsel gauge and the first part
// of a Velan_Instr one.
template <typename L>
struct BasicGaugeHeader {
    uint32_t version;  // 700 or 800
    typename L::template pointer<const char> name;  // matched exactly by the panel configuration
    typename L::template pointer<BasicElementHeader<L>*> elements;  // root element, then null
    typename L::template function<ElementListRoutine> query;
    typename L::template function<ElementListArgRoutine> install;
    typename L::template function<ElementListRoutine> initialize;
    typename L::template function<ElementListRoutine> update;
    typename L::template function<ElementListArgRoutine> generate;
    typename L::template function<ElementListRoutine> plot;
    typename L::template function<ElementListRoutine> kill;
    uint32_t host_state;
    uint32_t size_mm;
    uint32_t host_state2[8];
    typename L::template pointer<BasicMouseRect<L>> mouse_rects;  // never null
    typename L::template function<GaugeCallback> callback;        // or null
    uint32_t host_state3;
    typename L::template pointer<const char> parameters;  // written by the host before the gauge callback
    uint32_t host_state4[6];
};

// Version-800 header: the version-700 fields and 52 more host words.
template <typename L>
struct BasicGaugeHeader800 {
    BasicGaugeHeader<L> head;
    uint32_t host_extension[52];
};
using GaugeHeader800 = BasicGaugeHeader800<NativeLayout>;

// ---------------------------------------------------------------- module

using ModuleRoutine = void(GAUGE_CALL*)();

// Exported as Linkage. The null-terminated gauge list is part of the record:
// the first header pointer directly follows interface_version. A module
// defines its own record with the fixed-size list (see ModuleLinkageOf); the
// host reads it through this flexible view.
template <typename L>
struct BasicModuleLinkage {
    uint32_t module_id;  // 0x13
    typename L::template function<ModuleRoutine> start;
    typename L::template function<ModuleRoutine> stop;
    uint32_t flags;
    uint32_t status;
    uint32_t interface_version;
    typename L::template pointer<BasicGaugeHeader<L>> gauges[1];  // really as many as the module has, then null
};
using ModuleLinkage = BasicModuleLinkage<NativeLayout>;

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
// The number of operations in the table, in that order.
constexpr std::size_t kPanelServiceCount = sizeof(PanelServiceTable) / sizeof(void (*)());

// One entry of ImportTable: an identifier and the table the host hands over.
template <typename L>
struct BasicImportEntry {
    uint32_t id;
    typename L::template pointer<PanelServiceTable> table;  // null until the host writes it
};
using ImportEntry = BasicImportEntry<NativeLayout>;

// The records as a 32-bit module holds them, pointers as 32-bit addresses.
namespace guest32 {
using ElementHeader = BasicElementHeader<Guest32Layout>;
using StaticElement = BasicStaticElement<Guest32Layout>;
using NeedleElement = BasicNeedleElement<Guest32Layout>;
using SliderElement = BasicSliderElement<Guest32Layout>;
using IconElement = BasicIconElement<Guest32Layout>;
using MovingImageElement = BasicMovingImageElement<Guest32Layout>;
using SpriteElement = BasicSpriteElement<Guest32Layout>;
using ClickRecord = BasicClickRecord<Guest32Layout>;
using MouseRect = BasicMouseRect<Guest32Layout>;
using GaugeHeader = BasicGaugeHeader<Guest32Layout>;
using GaugeHeader800 = BasicGaugeHeader800<Guest32Layout>;
using ModuleLinkage = BasicModuleLinkage<Guest32Layout>;
using ImportEntry = BasicImportEntry<Guest32Layout>;
}  // namespace guest32

#pragma pack(pop)

// ---------------------------------------------------------------- layout proof
//
// The shipped 32-bit build must match the host byte for byte: the 32-bit
// records are proved here on every build (the host reads them from an
// emulated 32-bit module), and on a 32-bit build the module's own records
// are the same size.
#define GAUGE_LAYOUT(record, field, offset) static_assert(offsetof(record, field) == offset)
static_assert(sizeof(guest32::ImportEntry) * 2 == 16);
GAUGE_LAYOUT(guest32::ImportEntry, table, 4);

static_assert(sizeof(HostVar) == 28);
GAUGE_LAYOUT(HostVar, value, 12);

static_assert(sizeof(ScalePoint) == 24);
GAUGE_LAYOUT(ScalePoint, value, 8);
GAUGE_LAYOUT(ScalePoint, host_degrees, 16);

static_assert(sizeof(FailureRecord) == 12);
GAUGE_LAYOUT(FailureRecord, action, 4);

static_assert(sizeof(guest32::ElementHeader) == 60);
GAUGE_LAYOUT(guest32::ElementHeader, bitmap_id, 4);
GAUGE_LAYOUT(guest32::ElementHeader, x, 8);
GAUGE_LAYOUT(guest32::ElementHeader, y, 12);
GAUGE_LAYOUT(guest32::ElementHeader, pivot_x, 24);
GAUGE_LAYOUT(guest32::ElementHeader, pivot_y, 28);
GAUGE_LAYOUT(guest32::ElementHeader, gauge, 32);
GAUGE_LAYOUT(guest32::ElementHeader, children, 40);
GAUGE_LAYOUT(guest32::ElementHeader, failures, 44);
GAUGE_LAYOUT(guest32::ElementHeader, draw_flags, 48);
GAUGE_LAYOUT(guest32::ElementHeader, draw_flags2, 52);

static_assert(sizeof(guest32::StaticElement) == 96);

static_assert(sizeof(guest32::NeedleElement) == 236);
GAUGE_LAYOUT(guest32::NeedleElement, var, 60);
GAUGE_LAYOUT(guest32::NeedleElement, scale, 112);
GAUGE_LAYOUT(guest32::NeedleElement, scale_length, 116);
GAUGE_LAYOUT(guest32::NeedleElement, callback, 224);

static_assert(sizeof(guest32::SliderElement) == 192);
GAUGE_LAYOUT(guest32::SliderElement, x_var, 60);
GAUGE_LAYOUT(guest32::SliderElement, x_scale, 92);
GAUGE_LAYOUT(guest32::SliderElement, y_var, 104);
GAUGE_LAYOUT(guest32::SliderElement, y_scale, 136);
GAUGE_LAYOUT(guest32::SliderElement, x_callback, 168);
GAUGE_LAYOUT(guest32::SliderElement, y_callback, 172);

static_assert(sizeof(guest32::IconElement) == 140);
GAUGE_LAYOUT(guest32::IconElement, var, 60);
GAUGE_LAYOUT(guest32::IconElement, value_factor, 100);
GAUGE_LAYOUT(guest32::IconElement, bitmap_count, 112);
GAUGE_LAYOUT(guest32::IconElement, callback, 132);

static_assert(sizeof(guest32::MovingImageElement) == 268);
GAUGE_LAYOUT(guest32::MovingImageElement, x_var, 60);
GAUGE_LAYOUT(guest32::MovingImageElement, x_min, 92);
GAUGE_LAYOUT(guest32::MovingImageElement, x_max, 100);
GAUGE_LAYOUT(guest32::MovingImageElement, y_var, 112);
GAUGE_LAYOUT(guest32::MovingImageElement, y_min, 144);
GAUGE_LAYOUT(guest32::MovingImageElement, y_max, 152);
GAUGE_LAYOUT(guest32::MovingImageElement, x_callback, 244);
GAUGE_LAYOUT(guest32::MovingImageElement, y_callback, 248);

static_assert(sizeof(guest32::SpriteElement) == 352);
GAUGE_LAYOUT(guest32::SpriteElement, x_var, 60);
GAUGE_LAYOUT(guest32::SpriteElement, x_scale, 92);
GAUGE_LAYOUT(guest32::SpriteElement, y_var, 100);
GAUGE_LAYOUT(guest32::SpriteElement, y_scale, 132);
GAUGE_LAYOUT(guest32::SpriteElement, rotation_var, 140);
GAUGE_LAYOUT(guest32::SpriteElement, rotation_scale, 172);
GAUGE_LAYOUT(guest32::SpriteElement, texture_scale_x, 180);
GAUGE_LAYOUT(guest32::SpriteElement, texture_scale_y, 184);
GAUGE_LAYOUT(guest32::SpriteElement, x_callback, 316);
GAUGE_LAYOUT(guest32::SpriteElement, y_callback, 320);
GAUGE_LAYOUT(guest32::SpriteElement, rotation_callback, 324);

static_assert(sizeof(guest32::ClickRecord) == 16);
GAUGE_LAYOUT(guest32::ClickRecord, rect, 12);

static_assert(sizeof(guest32::MouseRect) == 44);
GAUGE_LAYOUT(guest32::MouseRect, x, 4);
GAUGE_LAYOUT(guest32::MouseRect, y, 8);
GAUGE_LAYOUT(guest32::MouseRect, width, 12);
GAUGE_LAYOUT(guest32::MouseRect, height, 16);
GAUGE_LAYOUT(guest32::MouseRect, cursor, 20);
GAUGE_LAYOUT(guest32::MouseRect, tooltip_id, 24);
GAUGE_LAYOUT(guest32::MouseRect, event_flags, 28);
GAUGE_LAYOUT(guest32::MouseRect, event_id, 32);
GAUGE_LAYOUT(guest32::MouseRect, handler, 36);

static_assert(sizeof(guest32::GaugeHeader) == 120);
GAUGE_LAYOUT(guest32::GaugeHeader, name, 4);
GAUGE_LAYOUT(guest32::GaugeHeader, elements, 8);
GAUGE_LAYOUT(guest32::GaugeHeader, query, 12);
GAUGE_LAYOUT(guest32::GaugeHeader, install, 16);
GAUGE_LAYOUT(guest32::GaugeHeader, initialize, 20);
GAUGE_LAYOUT(guest32::GaugeHeader, update, 24);
GAUGE_LAYOUT(guest32::GaugeHeader, generate, 28);
GAUGE_LAYOUT(guest32::GaugeHeader, plot, 32);
GAUGE_LAYOUT(guest32::GaugeHeader, kill, 36);
GAUGE_LAYOUT(guest32::GaugeHeader, size_mm, 44);
GAUGE_LAYOUT(guest32::GaugeHeader, mouse_rects, 80);
GAUGE_LAYOUT(guest32::GaugeHeader, callback, 84);
GAUGE_LAYOUT(guest32::GaugeHeader, parameters, 92);
static_assert(sizeof(guest32::GaugeHeader800) == 328);

GAUGE_LAYOUT(guest32::ModuleLinkage, start, 4);
GAUGE_LAYOUT(guest32::ModuleLinkage, stop, 8);
GAUGE_LAYOUT(guest32::ModuleLinkage, flags, 12);
GAUGE_LAYOUT(guest32::ModuleLinkage, status, 16);
GAUGE_LAYOUT(guest32::ModuleLinkage, interface_version, 20);
GAUGE_LAYOUT(guest32::ModuleLinkage, gauges, 24);

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ImportEntry) == sizeof(guest32::ImportEntry));
static_assert(sizeof(ElementHeader) == sizeof(guest32::ElementHeader));
static_assert(sizeof(StaticElement) == sizeof(guest32::StaticElement));
static_assert(sizeof(NeedleElement) == sizeof(guest32::NeedleElement));
static_assert(sizeof(SliderElement) == sizeof(guest32::SliderElement));
static_assert(sizeof(IconElement) == sizeof(guest32::IconElement));
static_assert(sizeof(MovingImageElement) == sizeof(guest32::MovingImageElement));
static_assert(sizeof(SpriteElement) == sizeof(guest32::SpriteElement));
static_assert(sizeof(ClickRecord) == sizeof(guest32::ClickRecord));
static_assert(sizeof(MouseRect) == sizeof(guest32::MouseRect));
static_assert(sizeof(GaugeHeader) == sizeof(guest32::GaugeHeader));
static_assert(sizeof(GaugeHeader800) == sizeof(guest32::GaugeHeader800));
static_assert(sizeof(ModuleLinkageOf<38>) == 24 + 39 * 4);
static_assert(offsetof(ModuleLinkageOf<31>, gauges) == 24);
static_assert(offsetof(ModuleLinkage, gauges) == offsetof(guest32::ModuleLinkage, gauges));
static_assert(offsetof(NeedleElement, callback) == offsetof(guest32::NeedleElement, callback));
static_assert(offsetof(SpriteElement, rotation_callback) == offsetof(guest32::SpriteElement, rotation_callback));
static_assert(offsetof(GaugeHeader, parameters) == offsetof(guest32::GaugeHeader, parameters));
static_assert(offsetof(MouseRect, handler) == offsetof(guest32::MouseRect, handler));
#endif
#undef GAUGE_LAYOUT
