#pragma once

#include <string>

// Texts shown when the core cannot be started. The plug-ins and Orvanta word them differently on purpose.
namespace CoreAccess::Messages {

#ifndef QUORVEXPRO_FFMPEG_DOWNLOAD_URL
#error "QUORVEXPRO_FFMPEG_DOWNLOAD_URL must be defined by the build"
#endif
inline constexpr const char* FfmpegDownloadUrl = QUORVEXPRO_FFMPEG_DOWNLOAD_URL;

inline constexpr const char* VegasTitle = "Quorvex Pro for VEGAS Pro";
inline constexpr const char* ShortTitle = "Quorvex Pro";
inline constexpr const char* Vegas22InitTitle = "QuorvexPro";
inline constexpr const char* Vegas18InitTitle = "Quorvex Pro";

// "...3. Restart <restartWhat>\n\nThank you."
inline std::string missingDependencies(const std::string& restartWhat) {
    return std::string(
               "Unable to start Quorvex Pro.\n\nMost likely one (or more) library dependencies are missing. "
               "If you didn't install FFmpeg yet please follow these steps:\n\n1. Go to ") +
           FfmpegDownloadUrl + "\n2. Download and install an MSI installer of your choice\n3. Restart " +
           restartWhat + "\n\nThank you.";
}

inline constexpr const char* VegasNullFactory = "Unable to start Quorvex Pro.\n\nWe were able to load all "
                                                "depending libraries, but not to create an instance. "
                                                "Calling the factory returned a NULL object";
inline constexpr const char* VegasFactoryRaised =
    "Unable to start Quorvex Pro.\n\nAn exception was raised when executing the factory.\n\nReason: ";
inline constexpr const char* VegasIncompatible =
    "Unable to start Quorvex Pro.\n\nThis plugin is not compatible with the Quorvex Pro version you have "
    "installed.";
inline constexpr const char* VegasInitFailed = "Quorvex Pro Plugin :: Initialization failed!";
inline constexpr const char* VegasStartRaised =
    "Unable to start Quorvex Pro.\n\nAn exception was raised during the initialization.\n\nReason: ";
inline constexpr const char* VegasUnknownException =
    "Unable to start Quorvex Pro.\n\nAn unknown exception was raised during the initialization.";

inline constexpr const char* AmioCreateFailed = "Unable to start Quorvex Pro.\n\nThe Quorvex Pro core could "
                                                "not be created. Please reinstall Quorvex Pro.";
inline constexpr const char* AmioIncompatible = "Unable to start Quorvex Pro.\n\nThis plugin is not "
                                                "compatible with the Quorvex Pro version you have installed. "
                                                "Please reinstall Quorvex Pro.";
inline constexpr const char* AmioInitFailed =
    "Unable to start Quorvex Pro.\n\nThe Quorvex Pro core could not be initialized. The Quorvex Pro log file "
    "explains why. Log files are stored in ";

} // namespace CoreAccess::Messages
