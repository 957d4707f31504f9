// Loading: every message between the host and an emulated module's guest
// side, and every record in them. This is the whole interface of the module
// worker (host/worker): what crosses the process boundary is declared here
// and nowhere else; the in-process guest takes the same messages by value.
//
// The guest side (guest_module.h) holds the emulated CPU, the module's
// memory and the emulated Windows functions. The host side
// (emulated_module.h) holds the mirrored records and a copy of the module's
// image, and never touches the guest's memory except through these
// messages:
//
//   host -> guest                        guest -> host
//   AttachRequest (the file's bytes)     Attached (the image after DllMain)
//   StartRequest                         Returned (of the start routine)
//   CallRequest (writes, call, reads)    Returned (result, fault, reads)
//   BatchRequest (calls in order)        Progress (now and then), BatchReturned
//   StopRequest                          Returned (of the stop routine)
//   ProbeRequest (tests of the sandbox)  Returned
//                                        ServiceCall, during any call
//   ServiceResult                        (answers the guest's ServiceCall)
//
// A batch runs several calls in order, as the host would have sent them one
// by one: a frame's value callbacks of one module cross in one message
// each way. After a call that faults, the calls of the same group (one
// element's callbacks) are left out, as the host leaves them out; after a
// call during which the host's state changed (any service but lookup_var),
// the rest are left out for the host to send again with inputs of the new
// state. The guest says Progress when a long batch has gone a while without
// a message, so the host's deadline is one call's time, not the batch's.
//
// A call runs one module function. While it runs, each panel service the
// module calls (trigger_key_event, lookup_var, the window and element-list
// services) becomes a ServiceCall that the host answers before the module
// goes on, so the host's state sees the calls in the module's order.
//
// On the wire (host/worker) a message is its kind and length (two 32-bit
// words) and then its fields in order; the reader refuses a message longer
// than kMaxMessageBytes or one whose fields run past its end.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace host::i686 {

// Largest message either side takes (the module file with its header).
constexpr std::size_t kMaxMessageBytes = (256u << 20) + 4096;
// Largest image the guest hands over (the host keeps a copy of it).
constexpr uint32_t kMaxImageCopy = 64u << 20;
// What a reply carries of the module's printed output at most.
constexpr std::size_t kMaxOutputPerReply = 64u << 10;

class MessageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class MessageKind : uint32_t {
    AttachRequest = 1,
    Attached,
    StartRequest,
    CallRequest,
    StopRequest,
    ProbeRequest,
    Returned,
    ServiceCall,
    ServiceResult,
    BatchRequest,
    Progress,
    BatchReturned,
};

// ---------------------------------------------------------------- encoding

class MessageWriter {
public:
    void u32(uint32_t value) { raw(&value, sizeof value); }
    void f64(double value) { raw(&value, sizeof value); }
    void text(const std::string& value) {
        u32(uint32_t(value.size()));
        raw(value.data(), value.size());
    }
    void bytes(const std::vector<uint8_t>& value) {
        u32(uint32_t(value.size()));
        raw(value.data(), value.size());
    }
    std::vector<uint8_t>& data() { return data_; }

private:
    void raw(const void* from, std::size_t size) {
        const auto* begin = static_cast<const uint8_t*>(from);
        data_.insert(data_.end(), begin, begin + size);
    }
    std::vector<uint8_t> data_;
};

class MessageReader {
public:
    MessageReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    uint32_t u32() { return scalar<uint32_t>(); }
    double f64() { return scalar<double>(); }
    std::string text() {
        const uint32_t length = u32();
        const uint8_t* at = take(length);
        return std::string(reinterpret_cast<const char*>(at), length);
    }
    std::vector<uint8_t> bytes() {
        const uint32_t length = u32();
        const uint8_t* at = take(length);
        return std::vector<uint8_t>(at, at + length);
    }
    // A count of entries each at least `entry_bytes` long: refused when the
    // message cannot hold that many.
    uint32_t count(std::size_t entry_bytes) {
        const uint32_t value = u32();
        if (entry_bytes && value > (size_ - used_) / entry_bytes) throw MessageError("a list longer than its message");
        return value;
    }
    void end() const {
        if (used_ != size_) throw MessageError("a message longer than its fields");
    }

private:
    template <typename T>
    T scalar() {
        T value;
        std::memcpy(&value, take(sizeof value), sizeof value);
        return value;
    }
    const uint8_t* take(std::size_t size) {
        if (size > size_ - used_) throw MessageError("a message shorter than its fields");
        const uint8_t* at = data_ + used_;
        used_ += size;
        return at;
    }
    const uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

// ---------------------------------------------------------------- records

// A range of the module's memory: what the host writes before a call, or
// reads back after it.
struct GuestBytes {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

struct GuestRange {
    uint32_t address = 0;
    uint32_t size = 0;
};

// ---------------------------------------------------------------- messages

// Map the file's image, bind its imports, run its TLS callbacks and entry
// point with DLL_PROCESS_ATTACH.
struct AttachRequest {
    std::string file_path;  // as the host names the file (the module may ask for its own name)
    std::vector<uint8_t> file;
    uint32_t base = 0;      // 0: the preferred base when free
};

struct Attached {
    std::string error;  // empty when attached; else why the module cannot load
    uint32_t base = 0;
    uint32_t image_size = 0;
    uint32_t resources_rva = 0, resources_size = 0;
    uint32_t import_table = 0, linkage = 0;  // the two exports' addresses
    uint32_t click_record = 0;               // where a mouse handler's click record goes
    std::vector<std::string> missing_imports;
    std::vector<uint8_t> image;  // the image as DllMain left it
    std::string output;          // what start-up printed
};

// Write the guest's service table into ImportTable and run the start
// routine (0: none).
struct StartRequest {
    uint32_t start = 0;
};

// Run `function` (__stdcall, 32-bit arguments). Before it: `writes` go into
// the module's memory, and when `parameter_gauge` is set, `parameter_text`
// (or null, `has_parameter_text` false) becomes that gauge header's
// parameter pointer. After it: `reads` come back in Returned::reads.
struct CallRequest {
    uint32_t function = 0;
    bool floating = false;  // the result is the x87 ST0
    std::vector<uint32_t> arguments;
    std::vector<GuestBytes> writes;
    uint32_t parameter_gauge = 0;
    bool has_parameter_text = false;
    std::string parameter_text;
    std::vector<GuestRange> reads;
};

// Run the stop routine (0: none), clear ImportTable's service table and run
// DLL_PROCESS_DETACH.
struct StopRequest {
    uint32_t stop = 0;
};

// Tests of the worker itself: what the process may still do once it runs
// module code. Each asks the guest's process to try one thing.
enum class Probe : uint32_t {
    OpenFile = 1,    // open a file of the host's file system
    OpenSocket,      // open a network socket
    Crash,           // a fault of the process itself (as inside the emulator)
    Hang,            // never answer
    Allocate,        // take memory until refused
    Touch,           // take and write `argument` MB
    Spin,            // keep a core busy for `argument` ms of processor time
};
struct ProbeRequest {
    Probe probe = Probe::OpenFile;
    std::string argument;
};

// Calls run in order; `groups[i]` is call i's group (left out after a fault
// of an earlier call of the same group).
struct BatchRequest {
    std::vector<CallRequest> calls;
    std::vector<uint32_t> groups;
};

// A long batch still running (no fields).
struct Progress {};

// The end of a call (or start, stop, probe).
struct Returned {
    uint32_t eax = 0;
    double floating = 0;
    std::string fault;           // empty when the call returned normally
    bool parameter_refused = false;  // the parameter text found no room: the call did not run
    std::vector<GuestBytes> reads;
    std::string output;          // printed during the call (at most kMaxOutputPerReply)
    // The guest's sounds so far: plays, devices and buffers not released.
    uint32_t plays = 0, live_devices = 0, live_buffers = 0;
};

// A panel service the module called: its index in the service table and
// its two argument words (lookup_var: the variable's token).
struct ServiceCall {
    uint32_t service = 0;
    uint32_t arguments[2] = {0, 0};
};

struct ServiceResult {
    uint32_t result = 0;
    double value = 0;            // lookup_var: the variable's value
    bool changed_state = false;  // the service may have changed the host's state (ends a batch)
};

// Of a batch: one entry per call run, in order; the calls after the last
// were left out (a state change), and `ran[i]` false marks a call left out
// after its group's fault.
struct BatchReturned {
    std::vector<uint8_t> ran;
    std::vector<Returned> returned;  // the calls that ran, in order
};

// ---------------------------------------------------------------- encodings

inline void write_message(MessageWriter& out, const AttachRequest& m) {
    out.text(m.file_path);
    out.bytes(m.file);
    out.u32(m.base);
}
inline void read_message(MessageReader& in, AttachRequest& m) {
    m.file_path = in.text();
    m.file = in.bytes();
    m.base = in.u32();
}

inline void write_message(MessageWriter& out, const Attached& m) {
    out.text(m.error);
    for (uint32_t value : {m.base, m.image_size, m.resources_rva, m.resources_size, m.import_table, m.linkage, m.click_record})
        out.u32(value);
    out.u32(uint32_t(m.missing_imports.size()));
    for (const std::string& name : m.missing_imports) out.text(name);
    out.bytes(m.image);
    out.text(m.output);
}
inline void read_message(MessageReader& in, Attached& m) {
    m.error = in.text();
    for (uint32_t* value : {&m.base, &m.image_size, &m.resources_rva, &m.resources_size, &m.import_table, &m.linkage, &m.click_record})
        *value = in.u32();
    m.missing_imports.resize(in.count(4));
    for (std::string& name : m.missing_imports) name = in.text();
    m.image = in.bytes();
    m.output = in.text();
}

inline void write_message(MessageWriter& out, const StartRequest& m) { out.u32(m.start); }
inline void read_message(MessageReader& in, StartRequest& m) { m.start = in.u32(); }

inline void write_message(MessageWriter& out, const StopRequest& m) { out.u32(m.stop); }
inline void read_message(MessageReader& in, StopRequest& m) { m.stop = in.u32(); }

inline void write_message(MessageWriter& out, const ProbeRequest& m) {
    out.u32(uint32_t(m.probe));
    out.text(m.argument);
}
inline void read_message(MessageReader& in, ProbeRequest& m) {
    m.probe = Probe(in.u32());
    m.argument = in.text();
}

inline void write_message(MessageWriter& out, const CallRequest& m) {
    out.u32(m.function);
    out.u32(m.floating);
    out.u32(uint32_t(m.arguments.size()));
    for (uint32_t argument : m.arguments) out.u32(argument);
    out.u32(uint32_t(m.writes.size()));
    for (const GuestBytes& write : m.writes) {
        out.u32(write.address);
        out.bytes(write.bytes);
    }
    out.u32(m.parameter_gauge);
    out.u32(m.has_parameter_text);
    out.text(m.parameter_text);
    out.u32(uint32_t(m.reads.size()));
    for (const GuestRange& read : m.reads) {
        out.u32(read.address);
        out.u32(read.size);
    }
}
inline void read_message(MessageReader& in, CallRequest& m) {
    m.function = in.u32();
    m.floating = in.u32() != 0;
    m.arguments.resize(in.count(4));
    for (uint32_t& argument : m.arguments) argument = in.u32();
    m.writes.resize(in.count(8));
    for (GuestBytes& write : m.writes) {
        write.address = in.u32();
        write.bytes = in.bytes();
    }
    m.parameter_gauge = in.u32();
    m.has_parameter_text = in.u32() != 0;
    m.parameter_text = in.text();
    m.reads.resize(in.count(8));
    for (GuestRange& read : m.reads) {
        read.address = in.u32();
        read.size = in.u32();
    }
}

inline void write_message(MessageWriter& out, const Returned& m) {
    out.u32(m.eax);
    out.f64(m.floating);
    out.text(m.fault);
    out.u32(m.parameter_refused);
    out.u32(uint32_t(m.reads.size()));
    for (const GuestBytes& read : m.reads) {
        out.u32(read.address);
        out.bytes(read.bytes);
    }
    out.text(m.output);
    out.u32(m.plays);
    out.u32(m.live_devices);
    out.u32(m.live_buffers);
}
inline void read_message(MessageReader& in, Returned& m) {
    m.eax = in.u32();
    m.floating = in.f64();
    m.fault = in.text();
    m.parameter_refused = in.u32() != 0;
    m.reads.resize(in.count(8));
    for (GuestBytes& read : m.reads) {
        read.address = in.u32();
        read.bytes = in.bytes();
    }
    m.output = in.text();
    m.plays = in.u32();
    m.live_devices = in.u32();
    m.live_buffers = in.u32();
}

inline void write_message(MessageWriter& out, const ServiceCall& m) {
    out.u32(m.service);
    out.u32(m.arguments[0]);
    out.u32(m.arguments[1]);
}
inline void read_message(MessageReader& in, ServiceCall& m) {
    m.service = in.u32();
    m.arguments[0] = in.u32();
    m.arguments[1] = in.u32();
}

inline void write_message(MessageWriter& out, const ServiceResult& m) {
    out.u32(m.result);
    out.f64(m.value);
    out.u32(m.changed_state);
}
inline void read_message(MessageReader& in, ServiceResult& m) {
    m.result = in.u32();
    m.value = in.f64();
    m.changed_state = in.u32() != 0;
}

inline void write_message(MessageWriter& out, const BatchRequest& m) {
    out.u32(uint32_t(m.calls.size()));
    for (std::size_t i = 0; i < m.calls.size(); ++i) {
        out.u32(i < m.groups.size() ? m.groups[i] : uint32_t(i));
        write_message(out, m.calls[i]);
    }
}
inline void read_message(MessageReader& in, BatchRequest& m) {
    const uint32_t count = in.count(36);  // a group and a call's fixed fields at least
    m.calls.resize(count);
    m.groups.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        m.groups[i] = in.u32();
        read_message(in, m.calls[i]);
    }
}

inline void write_message(MessageWriter&, const Progress&) {}
inline void read_message(MessageReader&, Progress&) {}

inline void write_message(MessageWriter& out, const BatchReturned& m) {
    out.u32(uint32_t(m.ran.size()));
    std::size_t next = 0;
    for (uint8_t ran : m.ran) {
        out.u32(ran);
        if (ran) write_message(out, m.returned.at(next++));
    }
}
inline void read_message(MessageReader& in, BatchReturned& m) {
    m.ran.resize(in.count(4));
    for (uint8_t& ran : m.ran) {
        ran = in.u32() != 0;
        if (ran) read_message(in, m.returned.emplace_back());
    }
}

// ---------------------------------------------------------------- the link

// The host's answer to the guest's service calls.
class ServiceAnswers {
public:
    virtual ServiceResult answer(const ServiceCall& call) = 0;

protected:
    ~ServiceAnswers() = default;
};

// The host's end of one module's guest: in this process (guest_module.h) or
// in a worker process (host/worker). A method that cannot reach the guest
// (the worker ended, or ran over its time) throws GuestLost naming why; the
// guest is gone then, and every later request throws it again.
class GuestLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GuestLink {
public:
    virtual ~GuestLink() = default;
    virtual Attached attach(const AttachRequest& request) = 0;
    virtual Returned start(const StartRequest& request, ServiceAnswers& services) = 0;
    virtual Returned call(const CallRequest& request, ServiceAnswers& services) = 0;
    virtual BatchReturned call_batch(const BatchRequest& request, ServiceAnswers& services) = 0;
    virtual Returned stop(const StopRequest& request, ServiceAnswers& services) = 0;
    virtual Returned probe(const ProbeRequest& request) = 0;
    // "in this process" or the worker's process id, for reports.
    virtual std::string where() const = 0;
};

}  // namespace host::i686
