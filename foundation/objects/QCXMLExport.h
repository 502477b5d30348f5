#pragma once
// Helpers of the items' XML export (TQCItem::ExportXML): texts of the
// program (Windows-1252) made into well-formed UTF-8 XML, whatever they hold.
#include <string>
#include <string_view>

// A valid element name: the text itself when it is one, else every
// character that may not stand there replaced by "_" ("Coordinate
// Projection" gives "Coordinate_Projection"; a leading digit gets "_" before it).
std::string XMLElementName(std::string_view name);
// An attribute value without its quotes: & < > " escaped, tab and line
// breaks kept as character references.
std::string XMLAttributeValue(std::string_view text);
// A CDATA section holding the text; "]]>" inside is split over two sections.
std::string XMLCData(std::string_view text);
