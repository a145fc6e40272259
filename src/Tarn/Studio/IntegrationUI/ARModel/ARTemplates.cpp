/*
 * Holds three JSON templates as text and turns them into plain values. Some keys in the texts
 * carry a suffix starting with "$$" or "##", and a list may hold an element that serves only as a
 * pattern. A caller takes either the raw text with these marks, or passes a text to
 * PlainTemplateValue, which parses it and copies it recursively without them. Nothing here changes
 * after start, so the functions can be called in any order.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/ARTemplates.h"

#include <string>

#include <nlohmann/json.hpp>

namespace Tarn::Studio::IntegrationUI {

namespace {

// In each "models" list only the first element carries the suffixes, and the others use the bare
// names. That first element is a real entry with no "//template" mark, so it stays in the plain
// value: "name$$!e" becomes "name", and all elements then have keys of the same form. Keep the
// suffixes on the first element when reordering a list.
constexpr std::string_view kIndicatorTemplate = R"json({
  "dynamicNodeGeneration": true,
  "indoorNaviMode": false,
  "outdoorNaviMode": true,
  "nodeSpacing": 1.5,
  "minimumDistanceForNodes": 0.0,
  "ground": {
    "isActive": true,
    "backwardDistance": 0.0,
    "maximumRangeOfDisappearance": 3.0,
    "maximumRangeOfForceChange": 100.0,
    "scaleBaseline": 10.0,
    "scaleDerivative": 0.07,
    "scaleFactor": 0.85,
    "samplingDistanceOfStraight": 150.0,
    "thresholdOfRemoval": 3.0,
    "models$$!a": [
      {
        "name$$!e": "front",
        "actionRange": 10.0,
        "renderingRange": 100.0,
        "type$$!r": 0,
        "asset##file%filters:gltf|glb;": "Contents/Indicator/TurnSpot_G_Front.glb"
      },
      {
        "name": "rear",
        "actionRange": 10.0,
        "renderingRange": 100.0,
        "type": 1,
        "asset": "Contents/Indicator/TurnSpot_G_Rear.glb"
      }
    ]
  },
  "turnspot": {
    "maximumRangeOfDisappearance": 3.0,
    "maximumRangeOfForceChange": 100.0,
    "scaleBaseline": 10.0,
    "scaleDerivative": 0.07,
    "scaleFactor": 0.65,
    "samplingDistanceOfStraight": 150.0,
    "thresholdOfRemoval": 3.0,
    "models$$!a": [
      {
        "name$$!e": "left",
        "actionRange": 10.0,
        "renderingRange": 100.0,
        "type$$!r": 0,
        "asset##file%filters:gltf|glb;": "Contents/Indicator/TurnSpot_L.glb"
      },
      {
        "name": "right",
        "actionRange": 10.0,
        "renderingRange": 100.0,
        "type": 1,
        "asset": "Contents/Indicator/TurnSpot_R.glb"
      },
      {
        "name": "straight",
        "actionRange": 10.0,
        "renderingRange": 100.0,
        "type": 2,
        "asset": "Contents/Indicator/TurnSpot_S.glb"
      },
      {
        "name": "up",
        "actionRange": 10.0,
        "renderingRange": 100.0,
        "type": 3,
        "asset": "Contents/Indicator/TurnSpot_Up.glb"
      },
      {
        "name": "down",
        "actionRange": 10.0,
        "renderingRange": 100.0,
        "type": 4,
        "asset": "Contents/Indicator/TurnSpot_Down.glb"
      },
      {
        "name": "destination",
        "actionRange": 10.0,
        "renderingRange": 100.0,
        "type": 5,
        "asset": "Contents/Indicator/TurnSpot_Destination.glb"
      }
    ]
  },
  "indoor": {
    "arrowInterval": 3.0,
    "leftAheadDistance": 1.5,
    "leftHeight": 1.5,
    "thresholdOfRemoval": 1.5,
    "models$$!a": [
      {
        "name$$!e": "arrow",
        "actionRange": 8.0,
        "renderingRange": 8.0,
        "asset##file%filters:gltf|glb;": "Contents/Indicator/Indoor/Route_Arrow.glb"
      },
      {
        "name": "branch",
        "actionRange": 8.0,
        "renderingRange": 8.0,
        "asset": "Contents/Indicator/Indoor/Route_Branch.glb"
      },
      {
        "name": "left",
        "actionRange": 8.0,
        "renderingRange": 8.0,
        "asset": "Contents/Indicator/Indoor/Arrow_Left.glb"
      },
      {
        "name": "destination",
        "actionRange": 8.0,
        "renderingRange": 8.0,
        "asset": "Contents/Indicator/Indoor/Destination.glb"
      }
    ]
  },
  "nextstep": {
    "numberOfDots": 15,
    "intervalBetweenDots": 1.3,
    "rangeOfStateChange": 10.0,
    "maximumRangeOfForceChange": 100.0,
    "scaleFactor": 1.0,
    "models$$!a": [
      {
        "name$$!e": "arrow",
        "position": [
          0.0,
          -1.35,
          -5.0
        ],
        "asset##file%filters:gltf|glb;": "Contents/Indicator/NextStep_Arrow.glb"
      },
      {
        "name": "dot",
        "position": [
          0,
          0,
          0
        ],
        "asset": "Contents/Indicator/NextStep_Dot.glb"
      },
      {
        "name": "text",
        "position": [
          0.0,
          -1.75,
          -5.0
        ],
        "asset": "Contents/Indicator/NextStep_Text.glb"
      }
    ]
  }
})json";

// No key here has a suffix, so the plain value has the same members as the text.
constexpr std::string_view kPOITemplate = R"json({
  "actionRange": 3.0,
  "renderingRange": 7.0,
  "baseHeight": 1.8,
  "scale": 0.66,
  "isSemantic": true
})json";

// Unlike the indicator's lists, "popup$$!a" starts with an element marked "//template", which
// carries the suffixed asset key and is not a real popup. The plain value drops it, so "popup"
// keeps two of the three elements, UI_Scanning and UI_VL_Pass.
constexpr std::string_view kMiscTemplate = R"json({
  "misc": {
    "app": {
      "statusBar": {
        "iconName": "Pin_White",
        "backgroundColor": [
          0,
          166,
          255,
          230
        ],
        "strokeColor": [
          255,
          255,
          255,
          255
        ],
        "text": {
          "fontStyle": "ATypeTTFMedium",
          "foregroundColor": [
            255,
            255,
            255,
            255
          ]
        }
      }
    },
    "popup$$!a": [
      {
        "//template": true,
        "name": "UI_",
        "position": [
          0.0,
          0.0,
          0.0
        ],
        "scale": [
          1.0,
          1.0,
          1.0
        ],
        "backgroundColor": [
          0,
          0,
          0,
          128
        ],
        "asset##file%filters:gltf|glb;": "Contents/Guide/Popup"
      },
      {
        "name": "UI_Scanning",
        "position": [
          0.0,
          0.7,
          -5.0
        ],
        "scale": [
          0.85,
          0.85,
          0.85
        ],
        "backgroundColor": [
          0,
          0,
          0,
          153
        ],
        "asset": "Contents/Guide/Popup/UI_Scanning.glb"
      },
      {
        "name": "UI_VL_Pass",
        "position": [
          0.0,
          0.4,
          -5.0
        ],
        "scale": [
          0.85,
          0.85,
          0.85
        ],
        "backgroundColor": [
          0,
          0,
          0,
          0
        ],
        "asset": "Contents/Guide/Popup/UI_VL_Pass.glb"
      }
    ],
    "map": {
      "forwardOffset": 4.0,
      "degrees": [
        37.5,
        0.0
      ],
      "distance": [
        22.0,
        70.0
      ],
      "fov": [
        30.0,
        30.0
      ],
      "beginBullet": {
        "backgroundColor": [
          255,
          255,
          255,
          255
        ],
        "foregroundColor": [
          0,
          166,
          243,
          255
        ],
        "scale": 0.4
      },
      "endBullet": {
        "backgroundColor": [
          255,
          255,
          255,
          255
        ],
        "foregroundColor": [
          232,
          37,
          37,
          255
        ],
        "scale": 0.4
      },
      "mapIndicator": {
        "backgroundColor": [
          222,
          222,
          222,
          222
        ],
        "foregroundColor": [
          102,
          178,
          255,
          255
        ],
        "scale": 0.3
      },
      "pathIndicator": {
        "backgroundColor": [
          255,
          255,
          255,
          255
        ],
        "foregroundColor": [
          102,
          178,
          255,
          255
        ],
        "scale": 0.25
      }
    }
  }
})json";

// Builds a cleaned copy and leaves the input alone. Arrays lose their pattern elements, objects
// lose the key suffixes, and both recurse into what they hold; other values are returned as they
// are. The ordered type keeps the members in the order of the text.
nlohmann::ordered_json Plain(const nlohmann::ordered_json& value) {
    if (value.is_array()) {
        // Created explicitly as an array, so that a list that is empty, or holds nothing but a
        // pattern, becomes [] and not null.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const nlohmann::ordered_json& element : value) {
            if (element.is_object()) {
                // Only a boolean true marks a pattern. The type is tested first because
                // get<bool>() throws on other types. An element with "//template": false stays in
                // the list and merely loses that key further down.
                const auto mark = element.find("//template");
                if (mark != element.end() && mark->is_boolean() && mark->get<bool>()) continue;
            }
            list.push_back(Plain(element));
        }
        return list;
    }
    if (!value.is_object()) return value;
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, member] : value.items()) {
        // The mark itself never reaches the result. Elements are dropped only in the array branch,
        // so a marked object that is the direct value of a member is kept, just without its mark.
        if (key == "//template") continue;
        // Cuts at whichever mark comes first. find gives npos, the largest size_t, when a mark is
        // absent, so min picks the one that is there, and with neither substr returns the whole
        // key. For "asset##file%filters:gltf|glb;" the positions are npos and 5, which leaves
        // "asset"; "name$$!e" is cut at 4.
        const std::size_t cut = std::min(key.find("$$"), key.find("##"));
        // Two keys that are equal up to their suffixes fall together here, and the later value
        // replaces the earlier one.
        object[key.substr(0, cut)] = Plain(member);
    }
    return object;
}

} // namespace

// These three return the texts with their marks still in place. The views point at constants with
// static storage, so they stay valid for the whole run and need no copy.
std::string_view IndicatorTemplateText() { return kIndicatorTemplate; }
std::string_view POITemplateText() { return kPOITemplate; }
std::string_view MiscTemplateText() { return kMiscTemplate; }

// Works on any text in this notation, not just the three above. The marks sit inside key strings,
// "//template" included, so the text is ordinary JSON to the parser and needs no support for
// comments. Malformed text throws nlohmann's parse_error to the caller. Each call parses afresh
// and returns a value the caller owns and may change.
nlohmann::ordered_json PlainTemplateValue(std::string_view templateText) {
    return Plain(nlohmann::ordered_json::parse(templateText));
}

} // namespace Tarn::Studio::IntegrationUI
