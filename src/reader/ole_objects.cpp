// OLE object values: assembling the object, stripping the Access OLE wrapper and writing the
// object to a file of its own, whose path is the value's text.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "foundations/executionlog.h"
#include "foundations/new_file.h"
#include "reader/long_values.h"
#include "reader/mdbrecovery.h"

namespace {

// The wrapper Access puts around an OLE object (offsets from the object's first byte).
constexpr std::int32_t kWrapperSignature = 0x1C15;
constexpr int kWrapperNameOffset = 20;
constexpr std::int32_t kMaxWrapperHeaderSize = 276;
constexpr std::int32_t kMaxClassNameLength = 256;
// Package contents: the label may hold 257 characters, label and source path together 513.
constexpr int kMaxPackageLabel = 257;
constexpr int kMaxPackageLabelAndPath = 513;
constexpr std::size_t kMaxExtensionLength = 16;

std::int32_t ReadInt(const std::vector<std::uint8_t>& bytes, std::int64_t pos) {
    std::int32_t value = 0;
    if (pos >= 0 && pos <= static_cast<std::int64_t>(bytes.size())) {
        SafeReadInt(bytes, static_cast<int>(pos), value);
    }
    return value;
}

bool NameStartsWith(const std::vector<std::uint8_t>& bytes, std::string_view name) {
    const std::size_t at = kWrapperNameOffset;
    return bytes.size() >= at + name.size() &&
           std::equal(name.begin(), name.end(), bytes.begin() + at);
}

// A label's extension names a file we write: only a short run of letters, digits, "_" and "-"
// is used, so that a damaged label cannot lead the file elsewhere.
bool IsSafeExtension(std::string_view extension) {
    return !extension.empty() && extension.size() <= kMaxExtensionLength &&
           std::all_of(extension.begin(), extension.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
           });
}

// The packaged file inside a "Package" object's native data, which start at `native`. Sets
// the extension from the label; the result is where the contents start and how many bytes they
// have, or nothing when the layout does not hold.
struct PackageContents {
    std::int64_t start = 0;
    std::int64_t size = 0;
};

bool ReadPackage(const std::vector<std::uint8_t>& object, std::int64_t native,
                 std::string& extension, PackageContents& contents) {
    const auto n = static_cast<std::int64_t>(object.size());
    // Label, then source path, each ended by a zero byte.
    std::int64_t pos = native + 2;
    std::string label;
    int count = 0;
    for (; pos < n && object[static_cast<std::size_t>(pos)] != 0; ++pos) {
        if (++count > kMaxPackageLabel) {
            return false;
        }
        label.push_back(static_cast<char>(object[static_cast<std::size_t>(pos)]));
    }
    if (pos >= n) {
        return false;
    }
    ++pos;
    ++count;
    for (; pos < n && object[static_cast<std::size_t>(pos)] != 0; ++pos) {
        if (++count > kMaxPackageLabelAndPath) {
            return false;
        }
    }
    if (pos >= n) {
        return false;
    }
    const std::size_t dot = label.rfind('.');
    if (dot == 0) {
        return false;
    }
    const std::string candidate = dot == std::string::npos ? label : label.substr(dot + 1);
    extension = IsSafeExtension(candidate) ? candidate : "ole";

    const std::int64_t q = pos + 1;
    if (q + 8 >= n) {
        return false;
    }
    const std::int64_t tempPathLength = ReadInt(object, q + 4);
    if (tempPathLength < 0 || q + tempPathLength + 12 >= n) {
        return false;
    }
    // The size field counts exactly the packaged file's bytes.
    contents.size = ReadInt(object, q + 8 + tempPathLength);
    contents.start = q + 12 + tempPathLength;
    return contents.size >= 0 && contents.size < n;
}

}  // namespace

std::string CMdbRecovery::OleFolder() {
    return TempFilesFolder() + "/TempOLeFiles";
}

void CMdbRecovery::ClearOleFolder() {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(OleFolder(), error), end;
         !error && entry != end; entry.increment(error)) {
        // remove_all takes a link itself away, never what it points to.
        std::error_code ignored;
        std::filesystem::remove_all(entry->path(), ignored);
    }
}

int CMdbRecovery::GetOLEObjectType(std::vector<std::uint8_t>& object, std::string& extension) {
    const auto n = static_cast<std::int64_t>(object.size());
    std::int32_t signature = 0;
    SafeReadWord(object, 0, signature);
    if (n < 4 || signature != kWrapperSignature) {
        return -1;
    }
    std::int32_t headerSize = 0;
    SafeReadWord(object, 2, headerSize);
    if (headerSize + 12 >= n || headerSize > kMaxWrapperHeaderSize) {
        return -1;
    }
    const std::int64_t classNameLength = ReadInt(object, headerSize + 8);
    if (classNameLength < 0 || classNameLength > kMaxClassNameLength ||
        headerSize + classNameLength + 24 >= n) {
        return -1;
    }
    std::int64_t keep = ReadInt(object, headerSize + 20 + classNameLength);
    std::int64_t start = headerSize + 24 + classNameLength;

    const bool acrobat = NameStartsWith(object, "Acrobat");
    if (NameStartsWith(object, "Bitmap")) {
        extension = "bmp";
    } else if (acrobat) {
        extension = "pdf";
    } else if (NameStartsWith(object, "Package")) {
        PackageContents contents;
        if (!ReadPackage(object, start, extension, contents)) {
            return -1;
        }
        start = contents.start;
        keep = contents.size;
    }

    object.erase(object.begin(), object.begin() + start);
    if (!acrobat) {
        object.resize(static_cast<std::size_t>(
            std::clamp<std::int64_t>(keep, 0, static_cast<std::int64_t>(object.size()))));
    }
    return 1;
}

int CMdbRecovery::AssembleOLEObject(ByteSpan page, int offset, int length,
                                    std::vector<std::uint8_t>& object,
                                    std::vector<std::int32_t>& chainPages, DecodedValue& value) {
    value.SetNull();
    // A zero-length object stores no header at all.
    if (length == 0) {
        return 1;
    }
    if (length < jet::kLongValueDescriptorSize || offset < 0 ||
        std::int64_t{offset} + length >= m_nPageSize) {
        return -1;
    }
    const LongValueHeader header = ReadLongValueHeader(page, offset);
    switch (header.form) {
        case jet::kLongValueInline: {
            const ByteSpan bytes = ClampRange(page, offset + jet::kLongValueDescriptorSize,
                                              length - jet::kLongValueDescriptorSize);
            object.assign(bytes.begin(), bytes.end());
            return 1;
        }
        case jet::kLongValueSingleRow: {
            if (header.page >= static_cast<std::int64_t>(g_vPageMetaData.size())) {
                return -1;
            }
            if (!IsLongValuePage(header.page)) {
                return 1;  // an empty object, still extracted
            }
            PageBuffer work;
            std::int32_t loadedPage = -1;
            ByteSpan bytes;
            if (!ReadLongValueRow(header.page, header.row, work, loadedPage, bytes)) {
                return -1;
            }
            const auto size = std::min<std::size_t>(bytes.size(), header.length);
            object.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
            return 1;
        }
        case jet::kLongValueChain: {
            LongValueData data = GatherLongValueChain(
                header.page, header.row, static_cast<std::size_t>(header.length), true);
            if (data.failed) {
                return -1;
            }
            object = std::move(data.bytes);
            chainPages = std::move(data.pages);
            return 1;
        }
        default:
            value.Set(UnhandledFormText("Unhandled OLE field flag = ", header.flagWord));
            return -1;
    }
}

int CMdbRecovery::ReadStoredOLEValue(ByteSpan page, int offset, DecodedValue& bytes, int length) {
    std::vector<std::uint8_t> object;
    std::vector<std::int32_t> chainPages;
    if (AssembleOLEObject(page, offset, length, object, chainPages, bytes) < 0) {
        bytes.SetNull();
        return -1;
    }
    bytes.Start().assign(object.begin(), object.end());
    return 1;
}

int CMdbRecovery::OLEObjectToString(ByteSpan page, int offset, DecodedValue& value, int length) {
    std::vector<std::uint8_t> object;
    std::vector<std::int32_t> chainPages;
    if (AssembleOLEObject(page, offset, length, object, chainPages, value) < 0) {
        return -1;
    }

    const int number = ++m_nOLECount;
    const std::string folder = OleFolder();
    std::error_code ignored;
    std::filesystem::create_directory(folder, ignored);
    if (!chainPages.empty()) {
        std::string list;
        for (std::int32_t pageNo : chainPages) {
            list += std::to_string(pageNo) + " ";
        }
        platform::WriteNewFile(folder + "/Ole" + std::to_string(number) + "_PgNo.txt", list);
    }
    std::string extension;
    GetOLEObjectType(object, extension);
    if (extension.empty()) {
        extension = "ole";
    }
    std::string& path = value.Start();
    path = folder + "/Ole" + std::to_string(number) + "." + extension;
    // The folder may hold a link put where this object's file goes: it is not written through.
    platform::WriteNewFile(
        path, std::string_view(reinterpret_cast<const char*>(object.data()), object.size()));
    return 1;
}
