/*
 * Gives the front-ends and the core one spelling for the strings that index the maps of a
 * SessionRecord. The core is a library loaded at run time, so both sides must be built with the
 * same texts: a differing key still compiles, and the lookup just finds nothing.
 */
#pragma once

// Key names of the session record, shared by every front-end and the core.
namespace QuorvexPro::Keys {

inline constexpr const char* Application = "application";
inline constexpr const char* ApplicationVersion = "applicationversion";
inline constexpr const char* Filename = "filename";
inline constexpr const char* Configuration = "configuration";
inline constexpr const char* Type = "type";
inline constexpr const char* Width = "width";
inline constexpr const char* Height = "height";
// A ratio is split over two keys because a DescriptionValue holds an integer or a string, not a
// fraction; 1001/30000, for example, has no exact decimal form.
inline constexpr const char* TimebaseNum = "timebase_num";
inline constexpr const char* TimebaseDen = "timebase_den";
inline constexpr const char* AspectNum = "aspect_num";
inline constexpr const char* AspectDen = "aspect_den";
inline constexpr const char* Timecode = "timecode";
inline constexpr const char* FieldOrder = "fieldorder";
inline constexpr const char* OriginalFormat = "originalformat";
inline constexpr const char* Format = "format";
inline constexpr const char* ColorRange = "colorrange";
inline constexpr const char* ColorSpace = "colorspace";
inline constexpr const char* ColorPrimaries = "colorprimaries";
inline constexpr const char* ColorTransfer = "colortransfer";
inline constexpr const char* AlphaMode = "alphamode";
inline constexpr const char* SamplingRate = "samplingrate";
inline constexpr const char* ChannelLayout = "channellayout";
inline constexpr const char* ChannelCount = "channelcount";
inline constexpr const char* Language = "language";
inline constexpr const char* Chapters = "chapters";
// The capitals matter: std::map compares std::string keys case-sensitively, so "FileName" and
// "filename" are two separate entries.
inline constexpr const char* FilePath = "FilePath";
inline constexpr const char* FileName = "FileName";
inline constexpr const char* FileExtension = "FileExtension";
inline constexpr const char* FileFullname = "FileFullname";

// Values of "type".
inline constexpr const char* TypeVideo = "video";
inline constexpr const char* TypeAudio = "audio";

} // namespace QuorvexPro::Keys
