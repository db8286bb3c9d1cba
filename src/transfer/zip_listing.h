#pragma once
// An archive's central directory as the extraction keeps it: every entry's fixed fields
// in one array and every name in one shared buffer, so that a directory of a million
// records costs about its own size in memory, not a heap block or two per entry. Entries
// are handed out by value, in central-directory order.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/zip_entry.h"

class ZipListing {
public:
    ZipListing() = default;
    // Room for `entryCount` entries.
    explicit ZipListing(std::size_t entryCount) { entries_.reserve(entryCount); }

    void add(const ZipEntryInfo& info, std::string_view name);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    ZipEntry operator[](std::size_t index) const;
    std::string_view name(std::size_t index) const;
    ZipEntryInfo& info(std::size_t index) { return entries_[index].info; }

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = ZipEntry;
        using difference_type = std::ptrdiff_t;

        Iterator(const ZipListing& listing, std::size_t index) : listing_(&listing), index_(index) {}
        ZipEntry operator*() const { return (*listing_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const ZipListing* listing_;
        std::size_t index_;
    };
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, size()); }

private:
    struct Stored {
        ZipEntryInfo info;
        std::uint64_t nameOffset = 0;
        std::uint16_t nameSize = 0;
    };
    std::vector<Stored> entries_;
    std::string names_;
};
