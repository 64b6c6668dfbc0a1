#pragma once

#include <ostream>
#include <string>
#include <vector>

// Encoder options that would make the encoder write a file of its own, in every form a library or FFmpeg
// reads them, and next to them harmless twins in the same forms. The core's session check and the Designer's
// save check both run this table. "@TARGET@" in a value stands for a file of the user's that must stay as it
// is.
struct EncoderOptionCase {
    const char* name;
    const char* codec;
    const char* option;
    const char* value;
    const char* refusal; // a part of the refusal's text; nullptr for a harmless option that must be taken
};

inline void PrintTo(const EncoderOptionCase& c, std::ostream* os) {
    *os << c.name;
}

inline std::string withTarget(std::string value, const std::string& target) {
    for (auto at = value.find("@TARGET@"); at != std::string::npos; at = value.find("@TARGET@")) {
        value.replace(at, 8, target);
    }
    return value;
}

inline std::vector<EncoderOptionCase> encoderOptionCases() {
    return {
        {"quotedKeys", "libx264", "x264-params", "'pass'=1:'stats'=@TARGET@", "with \"pass\""},
        {"quotedCrf", "libx264", "x264-params", "'crf'=30", nullptr},
        {"escapedKeys", "libx264", "x264-params", "p\\ass=1:st\\ats=@TARGET@", "with \"pass\""},
        {"escapedCrf", "libx264", "x264-params", "c\\rf=30", nullptr},
        {"dumpYuvInParams", "libx264", "x264-params", "dump_yuv=@TARGET@", "(read as \"dump-yuv\")"},
        {"underscoreInParams", "libx264", "x264-params", "b_pyramid=none", nullptr},
        {"dumpYuvInOpts", "libx264", "x264opts", "crf=30:dump_yuv=@TARGET@", "(read as \"dump-yuv\")"},
        {"underscoreInOpts", "libx264", "x264opts", "crf=30:b_pyramid=none", nullptr},
        // x264 takes "no<key>=1" as "<key>=false": a file named "false" in the working folder.
        {"negatedDumpYuv", "libx264", "x264opts", "nodump-yuv=1", "(read as \"dump-yuv\")"},
        {"negatedCabac", "libx264", "x264opts", "nocabac:crf=30", nullptr},
        {"statsInOpts", "libx264", "x264opts", "stats=@TARGET@", "with \"stats\""},
        {"openclCache", "libx264", "x264-params", "opencl=1", "with \"opencl\""},
        {"unterminatedQuote", "libx264", "x264-params", "'pass=1:stats=@TARGET@", "cannot be read"},
        {"x265QuotedCsv", "libx265", "x265-params", "'csv'=@TARGET@", "with \"csv\""},
        {"x265QuotedLogLevel", "libx265", "x265-params", "'log-level'=error", nullptr},
        {"x265AnalysisSave", "libx265", "x265-params", "analysis_save=@TARGET@",
         "(read as \"analysis-save\")"},
        {"x265DashedKey", "libx265", "x265-params", "--csv=@TARGET@", "(read as \"csv\")"},
        {"x265CsvLogLevel", "libx265", "x265-params", "log_level=error:csv_log_level=1", nullptr},
        {"passFlagNumber", "libx264", "flags", "512", "\"flags=512\""},
        {"passFlagHex", "libx264", "flags", "0x200", "\"flags=0x200\""},
        {"secondPassFlag", "libx264", "flags", "loop+pass2", "\"flags=loop+pass2\""},
        {"closedGopFlag", "libx264", "flags", "+cgop", nullptr},
        {"numericHarmlessFlag", "libx264", "flags", "+0x80000", nullptr},
        {"unreadableFlags", "libx264", "flags", "+pass9", "cannot be read"},
        {"statsOption", "libx264", "stats", "@TARGET@", "encoder option \"stats\""},
        {"passlogfileOption", "libx264", "passlogfile", "@TARGET@", "encoder option \"passlogfile\""},
        {"aomPartitionLog", "libaom-av1", "aom-params", "partition_info_path=@TARGET@",
         "(read as \"partition-info-path\")"},
    };
}
