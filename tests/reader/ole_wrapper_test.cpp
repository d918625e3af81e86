// Recognising and stripping the OLE wrapper, and the file names it leads to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundations/executionlog.h"
#include "support/long_value_file.h"

using namespace test_lval;

namespace {

// Copies the text's bytes unchanged.
Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// An object in the wrapper: header of `headerSize` bytes with the name at offset 20, class
// name, the native data with their size field, then presentation bytes that are not kept.
Bytes Wrapped(const std::string& name, const Bytes& native, int headerSize = 40,
              std::int32_t nativeSize = -1) {
    // The object starts with the signature bytes 0x15 0x1C and the header size as two
    // little-endian bytes; with the default 40-byte header the class-name length field lands at
    // offsets 48 to 51.
    Bytes object(static_cast<std::size_t>(headerSize), 0);
    object[0] = 0x15;
    object[1] = 0x1C;
    object[2] = static_cast<std::uint8_t>(headerSize);
    object[3] = static_cast<std::uint8_t>(headerSize >> 8);
    std::copy(name.begin(), name.end(), object.begin() + 20);
    const Bytes className = Ascii("Class.Name");
    object = Cat(object, Bytes(8, 0));
    object = Cat(object, Le(className.size(), 4));
    object = Cat(object, className);
    object = Cat(object, Bytes(8, 0));
    // A nativeSize of -1 writes the native data's real size; any other value is written as given,
    // so a case can claim fewer or more bytes than follow.
    object =
        Cat(object, Le(static_cast<std::uint32_t>(
                           nativeSize >= 0 ? nativeSize : static_cast<std::int32_t>(native.size())),
                       4));
    object = Cat(object, native);
    // The trailing 12 bytes "PRESENTATION" let a case tell what each form keeps: of the recognised
    // forms only Acrobat keeps them.
    return Cat(object, Ascii("PRESENTATION"));
}

// The native data of a Package: label and source path, then the packaged file.
Bytes PackageNative(const std::string& label, const Bytes& contents) {
    // Label and source path each end in a zero byte; the packaged file follows its four-byte size
    // and is followed by the six bytes "FOOTER", so only an exact size keeps the footer out of the
    // result.
    Bytes native = {0x02, 0x00};
    native = Cat(native, Ascii(label));
    native.push_back(0);
    native = Cat(native, Ascii("C:\\source\\" + label));
    native.push_back(0);
    native = Cat(native, Le(0x00030000, 4));
    const Bytes tempPath = Ascii("C:\\temp\\x\0");
    native = Cat(native, Le(tempPath.size(), 4));
    native = Cat(native, tempPath);
    native = Cat(native, Le(contents.size(), 4));
    native = Cat(native, contents);
    return Cat(native, Ascii("FOOTER"));
}

}  // namespace

// GetOLEObjectType rewrites the object in place and sets the extension, so each case works on a
// copy. A Package's extension is the label after its point: 16 characters pass, while 17, a blank
// or a slash after the point give "ole"; a label with no point is used whole.
TEST(OleWrapper, RecognisedWrappersAreStripped) {
    const Bytes picture = Ascii("BM picture bytes");
    const Bytes document = Ascii("%PDF-1.4 body");
    const Bytes packaged = Ascii("the packaged file, every byte of it");
    struct Case {
        const char* what;
        Bytes object;
        const char* extension;
        Bytes kept;
    } cases[] = {
        {"bitmap keeps the native data", Wrapped("Bitmap Image", picture), "bmp", picture},
        {"Acrobat keeps everything after the size field", Wrapped("Acrobat Document", document),
         "pdf", Cat(document, Ascii("PRESENTATION"))},
        {"other names keep the native data", Wrapped("Document", picture), "", picture},
        {"Package: the label's extension and exactly the size field's bytes",
         Wrapped("Package", PackageNative("report.doc", packaged)), "doc", packaged},
        {"Package label without a point", Wrapped("Package", PackageNative("README", packaged)),
         "README", packaged},
        {"Package label leading out of the folder",
         Wrapped("Package", PackageNative("../../../tmp/evil", packaged)), "ole", packaged},
        {"Package label with a slash after the point",
         Wrapped("Package", PackageNative("a.b/c", packaged)), "ole", packaged},
        {"Package extension of 17 characters",
         Wrapped("Package", PackageNative("x.abcdefghijklmnopq", packaged)), "ole", packaged},
        {"Package extension of 16 characters",
         Wrapped("Package", PackageNative("x.abcdefghijklmnop", packaged)), "abcdefghijklmnop",
         packaged},
        {"Package extension with a blank", Wrapped("Package", PackageNative("a.d c", packaged)),
         "ole", packaged},
    };
    for (const Case& c : cases) {
        Bytes object = c.object;
        std::string extension;
        EXPECT_EQ(CMdbRecovery::GetOLEObjectType(object, extension), 1) << c.what;
        EXPECT_EQ(extension, c.extension) << c.what;
        EXPECT_TRUE(object == c.kept) << c.what;
    }
}

// On -1 the object must stay byte for byte as given and the extension empty, except in the last
// case, where "txt" is already set when the oversized contents size is found; a header size of 277
// is one past the largest accepted, 276.
TEST(OleWrapper, UnrecognisedObjectsStayWhole) {
    const Bytes packaged = Ascii("contents");
    Bytes badSignature = Wrapped("Bitmap Image", packaged);
    badSignature[0] = 0x16;
    // The native size 11 covers the two leading bytes and "label.txt", and cutting the last 12
    // bytes drops "PRESENTATION", so no zero byte ends the label anywhere in the object.
    Bytes unterminatedLabel = Wrapped("Package", Cat({0x02, 0x00}, Ascii("label.txt")), 40, 11);
    unterminatedLabel.resize(unterminatedLabel.size() - 12);  // no presentation bytes
    struct Case {
        const char* what;
        Bytes object;
        const char* extension;
    } cases[] = {
        {"too short", {0x15, 0x1C, 0x00}, ""},
        {"wrong signature", badSignature, ""},
        {"header size above 276", Wrapped("Bitmap Image", packaged, 277), ""},
        {"class name length above 256",
         [] {
             // 400 bytes of native data keep the object long enough that only the class-name
             // length differs from an accepted bitmap.
             Bytes o = Wrapped("Bitmap Image", Bytes(400, 1));
             // Bytes 48 and 49 form a little-endian length one past the accepted 256.
             o[40 + 8] = 0x01;  // class-name length 257
             o[40 + 9] = 0x01;
             return o;
         }(),
         ""},
        {"Package label starting with its point",
         Wrapped("Package", PackageNative(".profile", packaged)), ""},
        {"Package label running to the object's end", unterminatedLabel, ""},
        {"Package contents size beyond the object keeps the extension",
         [&] {
             Bytes native = PackageNative("notes.txt", packaged);
             // Counting back past the six footer bytes and the contents reaches the last byte of
             // the little-endian size field, its most significant one.
             native[native.size() - 6 - packaged.size() - 1] = 0x7F;  // size field's top byte
             return Wrapped("Package", native);
         }(),
         "txt"},
    };
    for (const Case& c : cases) {
        Bytes object = c.object;
        std::string extension;
        EXPECT_EQ(CMdbRecovery::GetOLEObjectType(object, extension), -1) << c.what;
        EXPECT_EQ(extension, c.extension) << c.what;
        EXPECT_TRUE(object == c.object) << c.what;
    }
}

// Decodes a wrapped Package end to end: the label's ../ steps do not reach the file name, which is
// Ole1.ole, and the file holds only the packaged bytes.
TEST(OleWrapper, ExtractedFileStaysInTheFolder) {
    test_bytes::ScratchDir dir;
    ExecutionLog::SetAppPathForTesting(dir.Path().string());
    Engine engine(4);
    const Bytes packaged = Ascii("payload");
    const Bytes object = Wrapped("Package", PackageNative("../../escape", packaged));
    PageBuffer page{};
    const Bytes value = Cat(Header(static_cast<std::uint32_t>(object.size()), 0x80, 0, 0), object);
    std::copy(value.begin(), value.end(), page.begin() + 100);
    DecodedValue decoded;
    ASSERT_EQ(engine.OLEObjectToString(page, 100, decoded, static_cast<int>(value.size())), 1);
    const std::string& text = decoded.text;
    const std::string folder = dir.Path().string() + "//TempOLeFiles";
    EXPECT_EQ(text, folder + "/Ole1.ole");
    std::ifstream in(text, std::ios::binary);
    EXPECT_TRUE(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) ==
                packaged);
    // The walk covers the whole scratch folder, so any file written by way of the label's ../
    // steps inside it would raise the count.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2u) << "only the folder and the object file";
}
