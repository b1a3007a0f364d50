#pragma once
// Reading the main window's fields as a seller means them, before the
// marketplace gallery is built or its items are captured. A field gives a
// value, or nothing with the reason in plain words, so that the buyers' view
// can say why a part of the gallery is missing.
#include <string>
#include <string_view>

struct FieldReading {
    std::string value;   // what the field gives; empty when it gives nothing
    std::string whyNot;  // when it gives nothing: "it is empty", ...

    bool Usable() const { return !value.empty(); }
};

// Whether `text` (blanks around it ignored, any letter case) is the text some
// field shows before the seller types anything ("Enter eBay Item Number", ...).
bool IsDefaultFieldText(std::string_view text);

// Text to show buyers: references decoded once as in an attribute value, so
// that "&amp;" becomes "&" and "Bob&notes" stays as typed; white space
// collapsed. Nothing for an empty field or a default text. Not yet escaped.
FieldReading ReadFieldText(std::string_view field);

// The item number in a field: digits typed with or without blanks between
// them, or an item link of any of the marketplace's sites pasted whole
// (".../itm/<number>", ".../itm/<title>/<number>", "...ViewItem&item=<number>",
// "...?item=<number>"), with or without its scheme.
FieldReading ReadItemNumber(std::string_view field);

// A picture address: only an absolute http or https address, given as https.
// On the marketplace's picture host the picture is asked for in its 500-pixel
// size ("s-l500"), which is enough for a gallery and far smaller than the full one.
FieldReading ReadPictureAddress(std::string_view field);

// The store link: https always; without a scheme it gets "https://", a path
// ("/str/shop") goes to `siteHost`, a bare store name to "/str/<name>" there.
// Nothing for an address that points off the marketplace.
FieldReading ReadStoreLink(std::string_view field, std::string_view siteHost);

// `text` with every byte outside the unreserved set (letters, digits, "-._~")
// percent-encoded, as a query value.
std::string PercentEncoded(std::string_view text);
