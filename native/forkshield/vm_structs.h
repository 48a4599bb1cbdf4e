// HotSpot's tables of its own fields, types and constants (gHotSpotVMStructs, gHotSpotVMTypes,
// gHotSpotVMIntConstants), which it exports for its serviceability agent; each entry's layout is
// given by exported offsets.
#pragma once

#include <cstdint>

namespace vm_structs {

class Table {
public:
    // `jvm` is a handle of the loaded libjvm; the table is empty when it lacks the symbols.
    explicit Table(void* jvm);

    // The entry of type.field: its offset, or for a static field its address.
    bool find(const char* type, const char* field, bool want_static, std::uint64_t& value) const;
    // The value of an exported integer constant such as "BarrierSet::G1BarrierSet".
    bool constant(const char* name, std::int32_t& value) const;
    // The size in bytes of an exported type such as "JVMFlag".
    bool type_size(const char* name, std::uint64_t& value) const;

private:
    const char* fields_ = nullptr;
    std::uint64_t type_ = 0, field_ = 0, is_static_ = 0, offset_ = 0, address_ = 0, stride_ = 0;
    const char* constants_ = nullptr;
    std::uint64_t constant_name_ = 0, constant_value_ = 0, constant_stride_ = 0;
    const char* types_ = nullptr;
    std::uint64_t type_name_ = 0, type_size_ = 0, type_stride_ = 0;
};

// Copies `size` bytes of this process's memory at `address`; false instead of a fault when the
// memory is not readable, so that a structure that is not what it should be cannot crash the JVM.
bool read_memory(std::uintptr_t address, void* out, std::size_t size);

template <class T>
bool read(std::uintptr_t address, T& out) {
    return read_memory(address, &out, sizeof out);
}

}  // namespace vm_structs
