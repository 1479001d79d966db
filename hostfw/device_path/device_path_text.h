// The device-path protocols (to text, from text, utilities) and their host-side conversions.
//
// The text is the standard one: nodes as "Name(args)" (device_path_forms.cpp lists them), joined
// by "/", instances by ","; unknown nodes as "Path(type,subtype,hexdata)". Display-only text
// leaves out what the standard short forms leave out (Ata(0x0), IPv4(remote), CDROM(entry)...).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "uefi/uefi.h"

namespace hostfw {

// The protocol records, installed together on one handle by InstallDevicePathProtocols.
extern EFI_DEVICE_PATH_TO_TEXT_PROTOCOL DevicePathToTextProtocol;
extern EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL DevicePathFromTextProtocol;
extern EFI_DEVICE_PATH_UTILITIES_PROTOCOL DevicePathUtilitiesProtocol;

// The text of one node; the node must be readable for the length its header gives (at least 4).
std::u16string NodeToText(const EFI_DEVICE_PATH_PROTOCOL* node, bool display_only);
// The text of a path; false when it is malformed within `limit` bytes.
bool PathToText(const EFI_DEVICE_PATH_PROTOCOL* path, size_t limit, bool display_only,
                std::u16string* text);

// The node a node text names (no end node); false when the text is not a valid node.
bool TextToNode(std::u16string_view text, std::vector<uint8_t>* node);
// The path a text names, end node included; an empty text gives the lone end node.
bool TextToPath(std::u16string_view text, std::vector<uint8_t>* path);

}  // namespace hostfw
