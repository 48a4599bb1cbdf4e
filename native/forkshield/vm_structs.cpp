/*
 * Looks up names in the tables libjvm exports about its own types and reads this process's memory
 * without faulting. The Table constructor resolves the table pointers and entry layouts through
 * dlsym once; the lookups then walk the entries by stride until a null name and change nothing. A
 * lookup yields only an offset, address, size or constant, so callers fetch the actual field
 * contents through read_memory.
 */
#include "forkshield/vm_structs.h"

#include <dlfcn.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

namespace vm_structs {

namespace {

template <class T>
T load(const void* p) {
    // Copying the bytes avoids any assumption about the alignment or declared type of an entry
    // that is known only by its offsets.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The value of an exported uint64 symbol such as gHotSpotVMStructEntryArrayStride.
bool symbol_value(void* jvm, const char* name, std::uint64_t& out) {
    const void* p = dlsym(jvm, name);
    if (p == nullptr) return false;
    out = load<std::uint64_t>(p);
    return true;
}

// The first entry of a table (ending in an entry without a name) whose name is `name`.
const char* named(const char* entries, std::uint64_t stride, std::uint64_t name_offset, const char* name) {
    if (entries == nullptr) return nullptr;
    for (const char* e = entries;; e += stride) {
        const char* n = load<const char*>(e + name_offset);
        if (n == nullptr) return nullptr;
        if (std::strcmp(n, name) == 0) return e;
    }
}

}  // namespace

// The three tables load independently, and each pointer is set last, once its offsets are known
// and its stride is plausible. A null pointer therefore marks that table as unavailable, and
// lookups in it return false. The exported symbol is a variable holding the table's address, hence
// the extra load. A zero stride must be refused because the walks would never advance.
Table::Table(void* jvm) {
    const void* fields = dlsym(jvm, "gHotSpotVMStructs");
    if (fields != nullptr && symbol_value(jvm, "gHotSpotVMStructEntryTypeNameOffset", type_) &&
        symbol_value(jvm, "gHotSpotVMStructEntryFieldNameOffset", field_) &&
        symbol_value(jvm, "gHotSpotVMStructEntryIsStaticOffset", is_static_) &&
        symbol_value(jvm, "gHotSpotVMStructEntryOffsetOffset", offset_) &&
        symbol_value(jvm, "gHotSpotVMStructEntryAddressOffset", address_) &&
        symbol_value(jvm, "gHotSpotVMStructEntryArrayStride", stride_) && stride_ > 0 && stride_ < 4096)
        fields_ = load<const char*>(fields);
    const void* constants = dlsym(jvm, "gHotSpotVMIntConstants");
    if (constants != nullptr && symbol_value(jvm, "gHotSpotVMIntConstantEntryNameOffset", constant_name_) &&
        symbol_value(jvm, "gHotSpotVMIntConstantEntryValueOffset", constant_value_) &&
        symbol_value(jvm, "gHotSpotVMIntConstantEntryArrayStride", constant_stride_) &&
        constant_stride_ > 0 && constant_stride_ < 4096)
        constants_ = load<const char*>(constants);
    const void* types = dlsym(jvm, "gHotSpotVMTypes");
    if (types != nullptr && symbol_value(jvm, "gHotSpotVMTypeEntryTypeNameOffset", type_name_) &&
        symbol_value(jvm, "gHotSpotVMTypeEntrySizeOffset", type_size_) &&
        symbol_value(jvm, "gHotSpotVMTypeEntryArrayStride", type_stride_) && type_stride_ > 0 && type_stride_ < 4096)
        types_ = load<const char*>(types);
}

bool Table::find(const char* type, const char* field, bool want_static, std::uint64_t& value) const {
    if (fields_ == nullptr) return false;
    for (const char* e = fields_;; e += stride_) {
        const char* t = load<const char*>(e + type_);
        if (t == nullptr) return false;
        const char* f = load<const char*>(e + field_);
        // Only a null type name ends the table; an entry without a field name is skipped.
        if (f == nullptr || std::strcmp(t, type) != 0 || std::strcmp(f, field) != 0) continue;
        const bool is_static = load<std::int32_t>(e + is_static_) != 0;
        // An offset and an address are not interchangeable, so the wrong sort of field counts as
        // not found.
        if (is_static != want_static) return false;
        value = is_static ? reinterpret_cast<std::uintptr_t>(load<void*>(e + address_))
                          : load<std::uint64_t>(e + offset_);
        return true;
    }
}

bool Table::constant(const char* name, std::int32_t& value) const {
    const char* e = named(constants_, constant_stride_, constant_name_, name);
    if (e == nullptr) return false;
    value = load<std::int32_t>(e + constant_value_);
    return true;
}

bool Table::type_size(const char* name, std::uint64_t& value) const {
    const char* e = named(types_, type_stride_, type_name_, name);
    if (e == nullptr) return false;
    value = load<std::uint64_t>(e + type_size_);
    return true;
}

bool read_memory(std::uintptr_t address, void* out, std::size_t size) {
    iovec local{out, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    // The kernel reports an unreadable range as an error or a short count, so only a full copy
    // succeeds; after a failure `out` may be partly written.
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

}  // namespace vm_structs
