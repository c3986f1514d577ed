#pragma once
// A track as data: what assets/tracks/trackNN.json describes and every race scene is built from.
// One format for all twenty tracks; a file names only what makes its track different, the rest
// takes the defaults below.
//
//   {
//     "format": 1,
//     "number": 1, "name": "...",
//     "laps": 5, "countdownFrom": 5,
//     "road": { "width": 14, "kerbWidth": 1.4 },
//     "waypoints": [[x, z] or [x, y, z], ...],     the race path in riding order; [0] is the line
//     "arriveRadius": 35,
//     "startLine": { "position": [x, y, z], "heading": degrees },
//     "grid": { "playerSlot": 0, "slots": [ { "position": [...], "heading": degrees }, ... ] },
//     "intro": { "travelDuration": 3, "lookHeight": 1.5, "handoffDuration": 0.4,
//                "path": [[x, y, z], ...] },
//     "city": { "seed": 1, "spacing": 22, "setback": 6, "minHeight": 8, "maxHeight": 40 },
//     "sky": "ClearDay" | "Sunset" | "Overcast" | "Dusk" | "Night"
//   }
//
// A damaged or incomplete file is reported in the log and gives no track (never a half track);
// a single bad value is reported and replaced by its default.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace km::content {

struct TrackPose {
  vec3 position{0};
  float heading = 0;  // degrees about +y, 0 facing +z
};

struct TrackDef {
  int number = 0;
  std::string name;
  int laps = 5;
  int countdownFrom = 5;
  float roadWidth = 14.0f;   // world units, kerb to kerb
  float kerbWidth = 1.4f;    // world units, each side
  std::vector<vec3> waypoints;
  float arriveRadius = 35.0f;
  TrackPose startLine;
  std::vector<TrackPose> grid;
  int playerSlot = 0;
  struct Intro {
    std::vector<vec3> path;
    float travelDuration = 3.0f;
    float lookHeight = 1.5f;
    float handoffDuration = 0.4f;
  } intro;
  struct City {
    unsigned seed = 1;
    float spacing = 22.0f;   // world units between block centres along the road
    float setback = 6.0f;    // pavement between the kerb and the blocks
    float minHeight = 8.0f;
    float maxHeight = 40.0f;
  } city;
  std::string sky = "ClearDay";

  // Where the player's bike stands at the start.
  TrackPose PlayerStart() const;
  // The race path's length along its straight legs, closing the loop.
  float PathLength() const;
};

// "tracks/track01.json" for track 1: the resource name of a track's file.
std::string TrackResourceName(int number);
// Parses a track file; `source` names it in the log lines.
std::optional<TrackDef> ParseTrack(const std::string& text, const std::string& source);
// Reads and parses the packaged file of track `number`.
std::optional<TrackDef> LoadTrack(int number);

}  // namespace km::content
