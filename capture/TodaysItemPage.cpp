#include "capture/TodaysItemPage.h"

#include "base/AsciiText.h"
#include "html/HtmlScan.h"

#include <optional>
#include <vector>

namespace cull {
namespace {

// The marketplace's markup changes often: every marker it is read by lives here.
namespace marker {
constexpr std::string_view kMainTitleElement = "h1";
constexpr std::string_view kMainTitleClass = "x-item-title__mainTitle";
constexpr std::string_view kSubtitleClass = "x-item-title__subTitle";
constexpr std::string_view kCarouselItemClass = "ux-image-carousel-item";
constexpr std::string_view kTitleProperty = "og:title";
constexpr std::string_view kImageProperty = "og:image";
constexpr std::string_view kTitlePropertySuffix = " | eBay";  // the site's name behind the title
// Picture addresses of a carousel image, in the order they are tried: the
// first picture carries src, later ones carry data-src until they are shown.
constexpr std::string_view kPictureAttributes[] = {"src", "data-src"};
}  // namespace marker

using html::Token;
using html::TokenKind;

bool HasClassToken(const Token& tag, std::string_view className)
{
    const auto classes = html::FindAttribute(tag, "class");
    return classes && html::HasClass(*classes, className);
}

// The content of a <meta property="..."> tag, decoded, when the tag is that property.
std::optional<std::string> MetaProperty(const Token& tag, std::string_view property)
{
    if (!html::NameIs(tag.name, "meta")) return std::nullopt;
    const auto name = html::FindAttribute(tag, "property");
    if (!name || html::DecodeReferences(*name, html::Context::AttributeValue) != property) return std::nullopt;
    const auto content = html::FindAttribute(tag, "content");
    return html::DecodeReferences(content.value_or(""), html::Context::AttributeValue);
}

// A picture address the seller's script can show: an absolute http or https address.
std::optional<std::string> UsablePicture(std::string_view raw)
{
    std::string address = html::CollapseWhiteSpace(html::DecodeReferences(raw, html::Context::AttributeValue));
    if (!ascii::StartsWithNoCase(address, "http://") && !ascii::StartsWithNoCase(address, "https://"))
        return std::nullopt;
    return address;
}

std::string CleanText(std::string_view decoded)
{
    return html::EscapeForHtml(html::CollapseWhiteSpace(decoded));
}

// Follows one element from its start tag to its end as a browser's tree
// builder closes it: an end tag of an element opened inside it closes that
// one (and what was left open inside that); any other end tag closes the
// element itself, being its own or an enclosing element's.
class OpenElement {
public:
    // False once `tag`, met inside the element, has ended it.
    bool StaysOpenAfter(const Token& tag)
    {
        if (tag.kind == TokenKind::StartTag) {
            if (!html::IsVoidElement(tag.name)) inner_.push_back(ascii::AsciiLower(tag.name));
            return true;
        }
        const std::string name = ascii::AsciiLower(tag.name);
        for (auto it = inner_.rbegin(); it != inner_.rend(); ++it) {
            if (*it == name) {
                inner_.erase(std::next(it).base(), inner_.end());
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::string> inner_;
};

// An element whose text is wanted: the text of all it holds.
struct TextElement {
    OpenElement element;
    std::string text;
};

// One reading of the page, gathering every marker at once.
class TodaysPageReader {
public:
    explicit TodaysPageReader(std::string_view page) : scanner_(page) {}

    CapturedItem Read(std::string_view fallbackPicture)
    {
        for (const Token* token = &scanner_.Next(); token->kind != TokenKind::End && !HasAll();
             token = &scanner_.Next()) {
            if (token->kind == TokenKind::Text) TakeText(*token);
            else TakeTag(*token);
        }
        // An element the page left open ends with the page.
        if (titleElement_) mainTitle_ = titleElement_->text;
        if (subtitleElement_) subtitle_ = subtitleElement_->text;

        CapturedItem item;
        if (mainTitle_) item.title = CleanText(*mainTitle_);
        if (item.title.empty() && titleProperty_) item.title = CleanText(WithoutSiteName(*titleProperty_));
        if (subtitle_) item.subtitle = CleanText(*subtitle_);
        const std::optional<std::string>& picture = imageProperty_ ? imageProperty_ : carouselPicture_;
        item.picture = picture ? html::EscapeForHtml(*picture) : std::string(fallbackPicture);
        return item;
    }

private:
    // Everything the rules prefer is found: nothing later can change the outcome.
    bool HasAll() const { return mainTitle_ && subtitle_ && imageProperty_; }

    void TakeText(const Token& token)
    {
        if (!titleElement_ && !subtitleElement_) return;
        const std::string text = html::DecodeReferences(token.text, html::Context::Text);
        if (titleElement_) titleElement_->text += text;
        if (subtitleElement_) subtitleElement_->text += text;
    }

    void TakeTag(const Token& tag)
    {
        FollowOpenElements(tag);
        if (tag.kind != TokenKind::StartTag) return;
        if (!titleProperty_) titleProperty_ = MetaProperty(tag, marker::kTitleProperty);
        if (!imageProperty_) {
            if (auto image = MetaProperty(tag, marker::kImageProperty)) imageProperty_ = UsablePicture(*image);
        }
        if (!mainTitle_ && !titleElement_ && html::NameIs(tag.name, marker::kMainTitleElement) &&
            HasClassToken(tag, marker::kMainTitleClass))
            titleElement_.emplace();
        if (!subtitle_ && !subtitleElement_ && HasClassToken(tag, marker::kSubtitleClass)) subtitleElement_.emplace();
        if (!carouselPicture_ && !carouselItem_ && HasClassToken(tag, marker::kCarouselItemClass))
            carouselItem_.emplace();
    }

    // Passes a tag to the elements it lies in, taking what ends.
    void FollowOpenElements(const Token& tag)
    {
        const bool lineBreak = tag.kind == TokenKind::StartTag && html::NameIs(tag.name, "br");
        for (auto [open, done] : {std::pair{&titleElement_, &mainTitle_}, std::pair{&subtitleElement_, &subtitle_}}) {
            if (!*open) continue;
            if (lineBreak) (*open)->text += ' ';
            if (!(*open)->element.StaysOpenAfter(tag)) {
                *done = std::move((*open)->text);
                open->reset();
            }
        }
        if (carouselItem_) {
            if (tag.kind == TokenKind::StartTag && html::NameIs(tag.name, "img")) carouselPicture_ = CarouselPicture(tag);
            if (carouselPicture_ || !carouselItem_->StaysOpenAfter(tag)) carouselItem_.reset();
        }
    }

    static std::optional<std::string> CarouselPicture(const Token& img)
    {
        for (const std::string_view attribute : marker::kPictureAttributes) {
            if (const auto value = html::FindAttribute(img, attribute)) {
                if (auto picture = UsablePicture(*value)) return picture;
            }
        }
        return std::nullopt;
    }

    static std::string WithoutSiteName(std::string title)
    {
        title = html::CollapseWhiteSpace(title);
        const std::string_view suffix = marker::kTitlePropertySuffix;
        if (title.size() >= suffix.size() && title.compare(title.size() - suffix.size(), suffix.size(), suffix) == 0)
            title.resize(title.size() - suffix.size());
        return title;
    }

    html::Scanner scanner_;
    std::optional<TextElement> titleElement_, subtitleElement_;
    std::optional<OpenElement> carouselItem_;
    std::optional<std::string> mainTitle_, subtitle_;  // decoded text, as the page holds it
    std::optional<std::string> titleProperty_, imageProperty_, carouselPicture_;
};

}  // namespace

bool HasTodaysLayout(std::string_view pageText)
{
    html::Scanner scanner(pageText);
    for (const Token* token = &scanner.Next(); token->kind != TokenKind::End; token = &scanner.Next()) {
        if (token->kind != TokenKind::StartTag) continue;
        if (HasClassToken(*token, marker::kMainTitleClass) || MetaProperty(*token, marker::kTitleProperty))
            return true;
    }
    return false;
}

CapturedItem CullTodaysPage(std::string_view pageText, std::string_view fallbackPicture)
{
    return TodaysPageReader(pageText).Read(fallbackPicture);
}

std::string DocumentTitle(std::string_view pageText)
{
    html::Scanner scanner(pageText);
    for (const Token* token = &scanner.Next(); token->kind != TokenKind::End; token = &scanner.Next()) {
        if (token->kind != TokenKind::StartTag || !html::NameIs(token->name, "title")) continue;
        // The scanner gives a title's content as one text token, or none when it is empty.
        const Token& content = scanner.Next();
        if (content.kind != TokenKind::Text) return {};
        return html::CollapseWhiteSpace(html::DecodeReferences(content.text, html::Context::Text));
    }
    return {};
}

}  // namespace cull
