#pragma once
// The bike the player last chose in the garage, kept for the whole run (never saved): the race
// scene dresses the player's bike from it.
struct GarageSelection {
  static inline bool HasSelection = false;
  static inline int baseModel = 1;      ///< model of body and engine, 1..5
  static inline int baseLivery = 1;     ///< livery of the body, 1..
  static inline int wheelModel = 1;
  static inline int wheelLivery = 1;
  static inline int knalpotModel = 1;   ///< model of the exhaust
  static inline int knalpotLivery = 1;
  static inline int engineLivery = 1;   ///< drawn from the base model's livery list

  static void Set(int baseM, int baseLiv, int wheelM, int wheelLiv, int knalM, int knalLiv, int engLiv) {
    baseModel = baseM;
    baseLivery = baseLiv;
    wheelModel = wheelM;
    wheelLivery = wheelLiv;
    knalpotModel = knalM;
    knalpotLivery = knalLiv;
    engineLivery = engLiv;
    HasSelection = true;
  }

  // A new run starts with no selection; tests start each case the same way.
  static void ResetForTests() {
    HasSelection = false;
    baseModel = baseLivery = wheelModel = wheelLivery = knalpotModel = knalpotLivery = engineLivery = 1;
  }
};
