#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "platform/kterror.h"

// The image-properties dictionary: what the image readers know about the first image of a file,
// as a QVariantMap. Its shape is fixed, because the picture metadata record, the catalog and the
// raw-image reader all agree on it:
//
// - Top-level keys hold what the decoder reads from the image header: pixel size, resolution,
//   orientation, colour model, colour profile name, bit depth, file size.
// - Sub-dictionaries (QVariantMap values) hold the tagged metadata: "{Exif}", "{ExifAux}",
//   "{TIFF}", "{IPTC}" and "{GPS}". A sub-dictionary may be absent or empty.
// - Value types: counts, codes and sizes are integers (int or qint64 in the QVariant); rationals
//   are doubles; texts are QStrings; lists (ISO ratings, keywords) are QVariantLists of numbers or
//   strings. EXIF dates stay texts in the EXIF form "YYYY:MM:DD HH:MM:SS".
// - A key is present only when the file holds the value. Absent is never written as 0 or "".
// - XMP values that have a place in this shape are folded in: the xmp:Rating goes to
//   "{IPTC}"/"StarRating", dc:subject to "{IPTC}"/"Keywords" when the file has no IPTC keywords,
//   aux:Lens and aux:Firmware to "{ExifAux}".
//
// The key texts are the ones of the platform image decoder this shape comes from; keep them.

// Top level.
inline const QString kKTImagePropertyFileSize = QStringLiteral("FileSize");
inline const QString kKTImagePropertyPixelWidth = QStringLiteral("PixelWidth");
inline const QString kKTImagePropertyPixelHeight = QStringLiteral("PixelHeight");
inline const QString kKTImagePropertyDPIWidth = QStringLiteral("DPIWidth");
inline const QString kKTImagePropertyDPIHeight = QStringLiteral("DPIHeight");
inline const QString kKTImagePropertyDepth = QStringLiteral("Depth");
inline const QString kKTImagePropertyOrientation = QStringLiteral("Orientation");
inline const QString kKTImagePropertyIsFloat = QStringLiteral("IsFloat");
inline const QString kKTImagePropertyHasAlpha = QStringLiteral("HasAlpha");
inline const QString kKTImagePropertyColorModel = QStringLiteral("ColorModel");
inline const QString kKTImagePropertyProfileName = QStringLiteral("ProfileName");

// Values of kKTImagePropertyColorModel.
inline const QString kKTImagePropertyColorModelRGB = QStringLiteral("RGB");
inline const QString kKTImagePropertyColorModelGray = QStringLiteral("Gray");
inline const QString kKTImagePropertyColorModelCMYK = QStringLiteral("CMYK");
inline const QString kKTImagePropertyColorModelLab = QStringLiteral("Lab");

// Sub-dictionaries.
inline const QString kKTImagePropertyTIFFDictionary = QStringLiteral("{TIFF}");
inline const QString kKTImagePropertyExifDictionary = QStringLiteral("{Exif}");
inline const QString kKTImagePropertyExifAuxDictionary = QStringLiteral("{ExifAux}");
inline const QString kKTImagePropertyIPTCDictionary = QStringLiteral("{IPTC}");
inline const QString kKTImagePropertyGPSDictionary = QStringLiteral("{GPS}");

// "{TIFF}".
inline const QString kKTImagePropertyTIFFCompression = QStringLiteral("Compression");
inline const QString kKTImagePropertyTIFFPhotometricInterpretation =
    QStringLiteral("PhotometricInterpretation");
inline const QString kKTImagePropertyTIFFDocumentName = QStringLiteral("DocumentName");
inline const QString kKTImagePropertyTIFFImageDescription = QStringLiteral("ImageDescription");
inline const QString kKTImagePropertyTIFFMake = QStringLiteral("Make");
inline const QString kKTImagePropertyTIFFModel = QStringLiteral("Model");
inline const QString kKTImagePropertyTIFFOrientation = QStringLiteral("Orientation");
inline const QString kKTImagePropertyTIFFXResolution = QStringLiteral("XResolution");
inline const QString kKTImagePropertyTIFFYResolution = QStringLiteral("YResolution");
inline const QString kKTImagePropertyTIFFResolutionUnit = QStringLiteral("ResolutionUnit");
inline const QString kKTImagePropertyTIFFSoftware = QStringLiteral("Software");
inline const QString kKTImagePropertyTIFFDateTime = QStringLiteral("DateTime");
inline const QString kKTImagePropertyTIFFArtist = QStringLiteral("Artist");
inline const QString kKTImagePropertyTIFFCopyright = QStringLiteral("Copyright");

// "{Exif}".
inline const QString kKTImagePropertyExifExposureTime = QStringLiteral("ExposureTime");
inline const QString kKTImagePropertyExifFNumber = QStringLiteral("FNumber");
inline const QString kKTImagePropertyExifExposureProgram = QStringLiteral("ExposureProgram");
inline const QString kKTImagePropertyExifISOSpeedRatings = QStringLiteral("ISOSpeedRatings");
inline const QString kKTImagePropertyExifVersion = QStringLiteral("ExifVersion");
inline const QString kKTImagePropertyExifDateTimeOriginal = QStringLiteral("DateTimeOriginal");
inline const QString kKTImagePropertyExifDateTimeDigitized = QStringLiteral("DateTimeDigitized");
inline const QString kKTImagePropertyExifShutterSpeedValue = QStringLiteral("ShutterSpeedValue");
inline const QString kKTImagePropertyExifApertureValue = QStringLiteral("ApertureValue");
inline const QString kKTImagePropertyExifBrightnessValue = QStringLiteral("BrightnessValue");
inline const QString kKTImagePropertyExifExposureBiasValue = QStringLiteral("ExposureBiasValue");
inline const QString kKTImagePropertyExifMaxApertureValue = QStringLiteral("MaxApertureValue");
inline const QString kKTImagePropertyExifSubjectDistance = QStringLiteral("SubjectDistance");
inline const QString kKTImagePropertyExifMeteringMode = QStringLiteral("MeteringMode");
inline const QString kKTImagePropertyExifLightSource = QStringLiteral("LightSource");
inline const QString kKTImagePropertyExifFlash = QStringLiteral("Flash");
inline const QString kKTImagePropertyExifFocalLength = QStringLiteral("FocalLength");
inline const QString kKTImagePropertyExifUserComment = QStringLiteral("UserComment");
inline const QString kKTImagePropertyExifFlashPixVersion = QStringLiteral("FlashPixVersion");
inline const QString kKTImagePropertyExifColorSpace = QStringLiteral("ColorSpace");
inline const QString kKTImagePropertyExifPixelXDimension = QStringLiteral("PixelXDimension");
inline const QString kKTImagePropertyExifPixelYDimension = QStringLiteral("PixelYDimension");
inline const QString kKTImagePropertyExifFocalPlaneXResolution =
    QStringLiteral("FocalPlaneXResolution");
inline const QString kKTImagePropertyExifFocalPlaneYResolution =
    QStringLiteral("FocalPlaneYResolution");
inline const QString kKTImagePropertyExifFocalPlaneResolutionUnit =
    QStringLiteral("FocalPlaneResolutionUnit");
inline const QString kKTImagePropertyExifExposureIndex = QStringLiteral("ExposureIndex");
inline const QString kKTImagePropertyExifSensingMethod = QStringLiteral("SensingMethod");
inline const QString kKTImagePropertyExifFileSource = QStringLiteral("FileSource");
inline const QString kKTImagePropertyExifSceneType = QStringLiteral("SceneType");
inline const QString kKTImagePropertyExifCustomRendered = QStringLiteral("CustomRendered");
inline const QString kKTImagePropertyExifExposureMode = QStringLiteral("ExposureMode");
inline const QString kKTImagePropertyExifWhiteBalance = QStringLiteral("WhiteBalance");
inline const QString kKTImagePropertyExifDigitalZoomRatio = QStringLiteral("DigitalZoomRatio");
inline const QString kKTImagePropertyExifFocalLenIn35mmFilm = QStringLiteral("FocalLenIn35mmFilm");
inline const QString kKTImagePropertyExifSceneCaptureType = QStringLiteral("SceneCaptureType");
inline const QString kKTImagePropertyExifGainControl = QStringLiteral("GainControl");
inline const QString kKTImagePropertyExifContrast = QStringLiteral("Contrast");
inline const QString kKTImagePropertyExifSaturation = QStringLiteral("Saturation");
inline const QString kKTImagePropertyExifSharpness = QStringLiteral("Sharpness");
inline const QString kKTImagePropertyExifGamma = QStringLiteral("Gamma");
inline const QString kKTImagePropertyExifLensMake = QStringLiteral("LensMake");
inline const QString kKTImagePropertyExifLensModel = QStringLiteral("LensModel");
inline const QString kKTImagePropertyExifBodySerialNumber = QStringLiteral("BodySerialNumber");

// "{ExifAux}".
inline const QString kKTImagePropertyExifAuxLensModel = QStringLiteral("LensModel");
inline const QString kKTImagePropertyExifAuxFirmware = QStringLiteral("Firmware");
inline const QString kKTImagePropertyExifAuxSerialNumber = QStringLiteral("SerialNumber");

// "{GPS}". Latitude and longitude are unsigned degrees (a double); the hemisphere is in the
// reference text ("N"/"S", "E"/"W"). The altitude is metres; its reference is 0 above sea level.
inline const QString kKTImagePropertyGPSVersion = QStringLiteral("GPSVersion");
inline const QString kKTImagePropertyGPSLatitude = QStringLiteral("Latitude");
inline const QString kKTImagePropertyGPSLatitudeRef = QStringLiteral("LatitudeRef");
inline const QString kKTImagePropertyGPSLongitude = QStringLiteral("Longitude");
inline const QString kKTImagePropertyGPSLongitudeRef = QStringLiteral("LongitudeRef");
inline const QString kKTImagePropertyGPSAltitude = QStringLiteral("Altitude");
inline const QString kKTImagePropertyGPSAltitudeRef = QStringLiteral("AltitudeRef");
inline const QString kKTImagePropertyGPSTimeStamp = QStringLiteral("TimeStamp");
inline const QString kKTImagePropertyGPSDateStamp = QStringLiteral("DateStamp");

// "{IPTC}". The star rating is an integer 0-5 (from the XMP rating); keywords a list of texts.
inline const QString kKTImagePropertyIPTCStarRating = QStringLiteral("StarRating");
inline const QString kKTImagePropertyIPTCKeywords = QStringLiteral("Keywords");
inline const QString kKTImagePropertyIPTCCaptionAbstract = QStringLiteral("Caption/Abstract");
inline const QString kKTImagePropertyIPTCByline = QStringLiteral("Byline");
inline const QString kKTImagePropertyIPTCCopyrightNotice = QStringLiteral("CopyrightNotice");
inline const QString kKTImagePropertyIPTCCity = QStringLiteral("City");
inline const QString kKTImagePropertyIPTCCountryPrimaryLocationName =
    QStringLiteral("Country/PrimaryLocationName");

namespace ktimaging {

// The properties dictionary of the first image of the file at the file URL `url`.
// DNG files (".dng") are asked of the raw-image reader first; when it gives nothing, or for any
// other file, the metadata comes from exiv2 and the header fields from the decoder's header.
// On failure (no such file, unreadable, not an image) returns an empty map, writes `*error` and
// logs one line; never throws. A readable image without tagged metadata gives a map with only
// the header fields it has.
// Thread safety: any thread; shares no state.
QVariantMap copyImagePropertiesFromURL(const QUrl &url, KTError *error = nullptr);

}  // namespace ktimaging
