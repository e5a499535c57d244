/*
 * Moves finished fragments into the body and text areas and keeps the driver's running write
 * positions in them. A writer fills a gsdml_room through put_fragment; the cursor then accepts or
 * refuses the byte counts. Once the cursor has failed, every later add, line or raw returns false
 * without writing.
 */
#include "export/gsdml/gsdml_writer.h"

#include "export/xml/xml_text.h"

int gsdml_put_fragment(gsdml_room body, gsdml_room text, int* text_bytes, std::string_view body_lines,
                       std::string_view text_lines)
{
    *text_bytes = 0;
    // The body goes first; when it does not fit, the text area is not touched at all.
    const int written = put_fragment(body.pos, body.left, body_lines);
    if (written < 0)
        return -1;
    const int texts = put_fragment(text.pos, text.left, text_lines);
    if (texts < 0)
        return -1;
    *text_bytes = texts;
    return written;
}

void gsdml_append_text_line(std::string& out, std::string_view text_id, std::string_view value)
{
    out.append(GSDML_TEXT_INDENT, ' ');
    out.append("<Text TextId=\"");
    out.append(text_id);
    out.append("\" Value=\"");
    xml_escape_append(out, value);
    out.append("\"/>\r\n");
}

bool gsdml_cursor::add(int body_bytes, int text_bytes, std::string_view what, bool required)
{
    if (!ok())
        return false;
    // The room checks subtract used from size. This cannot wrap, because the used counts grow only
    // here and never past their sizes.
    if (body_bytes < 0 || (required && body_bytes == 0) || text_bytes < 0 ||
        static_cast<size_t>(body_bytes) > body_size_ - body_used_ ||
        static_cast<size_t>(text_bytes) > text_size_ - text_used_) {
        failed_ = what;
        return false;
    }
    body_used_ += static_cast<size_t>(body_bytes);
    text_used_ += static_cast<size_t>(text_bytes);
    return true;
}

bool gsdml_cursor::line(int indent, std::string_view text)
{
    std::string s;
    append_line(s, indent, text);
    // The line's own text also serves as the element name reported on a shortage.
    return raw(s, text);
}

bool gsdml_cursor::raw(std::string_view bytes, std::string_view what)
{
    if (!ok())
        return false;
    const gsdml_room b = body();
    return add(put_fragment(b.pos, b.left, bytes), 0, what);
}
