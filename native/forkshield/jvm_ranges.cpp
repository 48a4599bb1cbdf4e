#include "forkshield/jvm_ranges.h"

#include "forkshield/vm_structs.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace jvm_ranges {

using fork_shield::Range;
using vm_structs::read;
using vm_structs::read_memory;

struct Finder::Impl {
    explicit Impl(void* jvm) : vm(jvm) {}

    // The offset (or for a static, the address) of type.field; 0 with ok cleared when unknown.
    std::uint64_t field(const char* type, const char* name, bool is_static = false) {
        std::uint64_t v = 0;
        if (!vm.find(type, name, is_static, v)) ok = false;
        return v;
    }
    // The offset of `name` in the first of `types` that has it: the type that holds a field
    // moved between JDK versions.
    std::uint64_t field_of(std::initializer_list<const char*> types, const char* name) {
        std::uint64_t v = 0;
        for (const char* type : types)
            if (vm.find(type, name, false, v)) return v;
        ok = false;
        return 0;
    }
    std::int32_t constant(const char* name) {
        std::int32_t v = 0;
        if (!vm.constant(name, v)) ok = false;
        return v;
    }
    template <class T>
    T at(std::uintptr_t address) {
        T v{};
        if (!ok || address == 0 || !read(address, v)) ok = false;
        return v;
    }
    // A MemRegion at `address`: [start, start + words).
    Range region(std::uintptr_t address) {
        const auto start = at<std::uintptr_t>(address + field("MemRegion", "_start"));
        const auto words = at<std::uintptr_t>(address + field("MemRegion", "_word_size"));
        if (!ok || words > (UINTPTR_MAX - start) / sizeof(void*)) return fail();
        return {start, start + words * sizeof(void*)};  // a heap word is a pointer wide
    }
    // The value of the unsigned int option `name`, from the JVM's table of its options (read in
    // one piece: it has a thousand entries); 0 with ok cleared when unknown.
    std::uint32_t uint_option(const char* name) {
        const auto flags = at<std::uintptr_t>(field("JVMFlag", "flags", true));
        const auto count = at<std::uintptr_t>(field("JVMFlag", "numFlags", true));
        const std::uint64_t name_at = field("JVMFlag", "_name"), value_at = field("JVMFlag", "_addr");
        std::uint64_t stride = 0;
        if (!vm.type_size("JVMFlag", stride) || stride < sizeof(void*) || name_at > stride - sizeof(void*) ||
            value_at > stride - sizeof(void*) || count > (1u << 20) / stride)
            ok = false;
        std::vector<char> table(ok ? count * stride : 0);
        if (ok && !read_memory(flags, table.data(), table.size())) ok = false;
        char seen[64];
        const std::size_t length = std::strlen(name) + 1;
        for (std::size_t entry = 0; ok && entry < table.size() && length <= sizeof seen; entry += stride) {
            std::uintptr_t text = 0, value = 0;
            std::memcpy(&text, &table[entry + name_at], sizeof text);
            std::memcpy(&value, &table[entry + value_at], sizeof value);
            // A shorter name may end just before unreadable memory: not this one either.
            if (text == 0 || !read_memory(text, seen, length) || std::memcmp(seen, name, length) != 0) continue;
            return at<std::uint32_t>(value);
        }
        ok = false;
        return 0;
    }
    // Heap bytes per card as a power of two: a constant up to JDK 17, the GCCardSizeInBytes option
    // since JDK 19 (looked up once: the option table is long); 0 when unknown or not a power of two.
    std::int32_t card_shift() {
        if (shift_ >= 0) return shift_;
        shift_ = 0;
        if (vm.constant("CardTable::card_shift", shift_)) return shift_;
        // Read with a clean slate, so that an earlier failed read of the caller's is not cached
        // here as "no card size"; the caller's state is given back afterwards.
        const bool known = ok;
        ok = true;
        const std::uint32_t bytes = uint_option("GCCardSizeInBytes");
        if (ok && std::has_single_bit(bytes)) shift_ = std::countr_zero(bytes);
        ok = known;
        return shift_;
    }
    // The collected heap object, 0 when unknown.
    std::uintptr_t heap_object() { return at<std::uintptr_t>(field("Universe", "_collectedHeap", true)); }
    // The Java heap's reservation; empty when unknown.
    Range heap() {
        ok = true;
        const Range r = region(heap_object() + field("CollectedHeap", "_reserved"));
        return ok ? r : Range{};
    }
    // What the collectors' tables are found from: the heap, and the barrier set object with its
    // concrete kind (a BarrierSet::Name) beside the kind of a plain card table barrier set; ok
    // cleared when any is unknown.
    struct Barriers {
        Range heap;
        std::uintptr_t set = 0;
        std::int32_t kind = 0;
        std::int32_t card_table_kind = 0;
    };
    Barriers barriers() {
        Barriers b;
        b.heap = heap();
        ok = !b.heap.empty();
        b.set = at<std::uintptr_t>(field("BarrierSet", "_barrier_set", true));
        b.kind = at<std::int32_t>(b.set + field("BarrierSet", "_fake_rtti") +
                                  field("BarrierSet::FakeRtti", "_concrete_tag"));
        b.card_table_kind = constant("BarrierSet::CardTableBarrierSet");
        return b;
    }
    // A range given by two static pointer fields of `type`; empty when either is unknown or
    // they do not bound a range.
    Range bounds(const char* type, const char* low_field, const char* high_field) {
        ok = true;
        const auto low = at<std::uintptr_t>(field(type, low_field, true));
        const auto high = at<std::uintptr_t>(field(type, high_field, true));
        if (!ok || low == 0 || high <= low) return {};
        return {low, high};
    }
    Range fail() {
        ok = false;
        return {};
    }

    vm_structs::Table vm;
    bool ok = true;
    std::int32_t shift_ = -1;
};

Finder::Finder(void* jvm) : impl_(new Impl(jvm)) {}
Finder::~Finder() { delete impl_; }

Range Finder::heap() const { return impl_->heap(); }

Range Finder::card_table() const {
    Impl& m = *impl_;
    const Impl::Barriers barriers = m.barriers();
    const Range& heap = barriers.heap;
    // Only the barrier sets that are card table barrier sets (G1's derives from it) have one.
    const std::int32_t g1 = m.constant("BarrierSet::G1BarrierSet");
    if (!m.ok || (barriers.kind != barriers.card_table_kind && barriers.kind != g1)) return {};
    const auto table = m.at<std::uintptr_t>(barriers.set + m.field("CardTableBarrierSet", "_card_table"));
    const Range covers = m.region(table + m.field("CardTable", "_whole_heap"));
    const auto byte_map = m.at<std::uintptr_t>(table + m.field("CardTable", "_byte_map"));
    const auto size = m.at<std::uintptr_t>(table + m.field("CardTable", "_byte_map_size"));
    const auto base = m.at<std::uintptr_t>(table + m.field("CardTable", "_byte_map_base"));
    const std::int32_t shift = m.card_shift();
    if (!m.ok || shift <= 0 || shift >= 32) return {};
    // A card table of this heap covers all of it, one byte per card, and its biased base maps
    // the heap's first card to its first byte.
    const std::uintptr_t cards = (heap.end - heap.start) >> shift;
    if (covers.start != heap.start || covers.end != heap.end || size < cards ||
        byte_map > UINTPTR_MAX - size || base != byte_map - (heap.start >> shift))
        return {};
    return {byte_map, byte_map + size};
}

Range Finder::block_offsets() const {
    Impl& m = *impl_;
    const Impl::Barriers barriers = m.barriers();
    const Range& heap = barriers.heap;
    // The Serial collector: card table barriers, and not the Parallel collector's generations.
    const auto parallel_old = m.at<std::uintptr_t>(m.field("ParallelScavengeHeap", "_old_gen", true));
    if (!m.ok || barriers.kind != barriers.card_table_kind || parallel_old != 0) return {};
    // JDK 17's shared array starts its offsets at its own reservation; the later table keeps a
    // base biased like the card table's, so that an address's entry is base[address >> shift].
    struct Layout {
        const char* type;
        const char* offsets;
        bool biased;
    };
    static constexpr Layout layouts[] = {
        {"BlockOffsetSharedArray", "_offset_array", false},
        {"SerialBlockOffsetTable", "_offset_base", true},
    };
    const Layout* layout = nullptr;
    for (const Layout& l : layouts) {
        std::uint64_t offset = 0;
        if (m.vm.find(l.type, l.offsets, false, offset)) {
            layout = &l;
            break;
        }
    }
    if (layout == nullptr) return {};
    // ... whose old generation's block offset table covers exactly that generation, the upper
    // part of the heap, one entry per card.
    const std::uintptr_t heap_object = m.heap_object();
    const auto old_gen = m.at<std::uintptr_t>(heap_object + m.field_of({"SerialHeap", "GenCollectedHeap"}, "_old_gen"));
    const Range old_range = m.region(old_gen + m.field("Generation", "_reserved"));
    const auto table = m.at<std::uintptr_t>(old_gen + m.field_of({"TenuredGeneration", "CardGeneration"}, "_bts"));
    const Range covers = m.region(table + m.field(layout->type, "_reserved"));
    const auto offsets = m.at<std::uintptr_t>(table + m.field(layout->type, layout->offsets));
    const std::uintptr_t vs = table + m.field(layout->type, "_vs");
    const auto low = m.at<std::uintptr_t>(vs + m.field("VirtualSpace", "_low_boundary"));
    const auto high = m.at<std::uintptr_t>(vs + m.field("VirtualSpace", "_high_boundary"));
    const std::int32_t shift = m.card_shift();
    if (!m.ok || shift <= 0 || shift >= 32 || old_range.empty() || old_range.start < heap.start ||
        old_range.end != heap.end || covers.start != old_range.start || covers.end != old_range.end ||
        high <= low || high - low < (old_range.end - old_range.start) >> shift ||
        offsets != (layout->biased ? low - (old_range.start >> shift) : low))
        return {};
    return {low, high};
}

Range Finder::code_cache() const { return impl_->bounds("CodeCache", "_low_bound", "_high_bound"); }

Range Finder::class_archive() const {
    return impl_->bounds("MetaspaceObj", "_shared_metaspace_base", "_shared_metaspace_top");
}

}  // namespace jvm_ranges
