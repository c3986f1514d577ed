/*
 * Lays out a test screen of the UI toolkit in three panels (text styles, controls, scrolling
 * views) and keeps parts of it moving. Small helpers create a node with a rect, add a component
 * and hand it back, so the builder only sets positions and whatever a sample shows off. The
 * builder makes the driver before the widgets and gives it references as they appear. From then on
 * the driver's tick animates them, rewrites the counter text and publishes the click count, while
 * the press button's listener only raises that count.
 */
#include "content/uilab/UiLabScene.h"

#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/Report.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/ui/Ui.h"
#include "screens/Theme.h"

namespace km::content {

namespace {

const vec4 kAccent = theme::Accent;
const vec4 kPanel{0.05f, 0.06f, 0.09f, 0.82f};
const vec4 kTextMain = theme::TextMain;
const vec4 kTextMuted{0.62f, 0.66f, 0.74f, 1};

// Row 0 takes the bottom colour and row 127 the top one, since i / 127 runs from 0 to exactly 1.
// One pixel of width is enough because the colour changes only vertically and the image is
// stretched over its rect.
std::shared_ptr<Sprite> VerticalGradient(vec4 top, vec4 bottom) {
  auto texture = std::make_shared<Texture>(1, 128, false, "UiLabGradient");
  for (int i = 0; i < 128; ++i) texture->SetPixel(0, i, bottom + (top - bottom) * (i / 127.0f));
  texture->Apply();
  return Sprite::Create(texture);
}

// A spoked wheel, so rotation shows.
std::shared_ptr<Sprite> Wheel() {
  auto texture = std::make_shared<Texture>(128, 128, false, "UiLabWheel");
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // The centre lies between pixels 63 and 64, so the wheel is symmetric. Dividing by 63.5 puts
      // r = 1 at the texture's edge; corners come out near 1.41 and stay transparent.
      float dx = x - 63.5f, dy = y - 63.5f;
      float r = std::sqrt(dx * dx + dy * dy) / 63.5f;
      float a = std::atan2(dy, dx);
      bool rim = r > 0.78f && r < 1.0f;
      // sin(3a) crosses zero every 60 degrees, which gives six spokes. The 0.12 threshold is an
      // angle of about 2.3 degrees to either side, so spokes widen outwards. They run to 0.8, past
      // the rim's inner edge at 0.78, so no gap opens between them.
      bool spoke = r < 0.8f && std::fabs(std::sin(a * 3)) < 0.12f;
      bool hub = r < 0.2f;
      // The rim is tested first and so wins where it overlaps the spokes.
      vec4 c = rim ? vec4(0.15f, 0.15f, 0.17f, 1) : spoke || hub ? vec4(0.8f, 0.82f, 0.86f, 1) : vec4(0);
      // Applied last, so this ring of accent colour replaces the outer part of the hub and the
      // spokes crossing it; inside 0.12 the hub keeps its light grey.
      if (r < 0.2f && r > 0.12f) c = kAccent;
      texture->SetPixel(x, y, c);
    }
  texture->Apply();
  return Sprite::Create(texture);
}

UiImage* Image(Node* parent, const std::string& name, vec4 colour) {
  UiRect* r = UiRect::Create(parent, name);
  UiImage* image = r->GetNode().Add<UiImage>();
  image->colour = colour;
  return image;
}

// Creates the text on a node of its own and leaves its rect for the caller to place. Touch is
// switched off here so that a label lying over a button or an input field does not become the
// target in its place.
UiText* Text(Node* parent, const std::string& name, const std::string& content, int size, UiAlign align,
             vec4 colour = kTextMain, UiFontStyle style = UiFontStyle::Bold) {
  UiRect* r = UiRect::Create(parent, name);
  UiText* t = r->GetNode().Add<UiText>();
  t->text = content;
  t->fontSize = size;
  t->alignment = align;
  t->colour = colour;
  t->fontStyle = style;
  t->touchTarget = false;
  return t;
}

// The image and the button share one node, and the label is a child stretched over it. The button
// is returned rather than its rect, so callers reach the rect through the node to place it.
UiButton* Button(Node* parent, const std::string& name, const std::string& label, vec4 colour) {
  UiImage* image = Image(parent, name, colour);
  UiButton* button = image->GetNode().Add<UiButton>();
  // A resting tint below white leaves room for other states to look brighter than the idle button.
  button->colours.normal = vec4(0.82f, 0.82f, 0.82f, 1);
  button->colours.fadeDuration = 0.08f;
  UiText* t = Text(&image->GetNode(), "Label", label, 34, UiAlign::MiddleCenter);
  t->Rect()->Stretch();
  t->GetNode().Add<UiShadow>()->effectColour = vec4(0, 0, 0, 0.65f);
  return button;
}

// The position is measured from the parent's top left corner, so y is negative going down. The
// content is added as children of the returned panel and placed from its top left in the same way,
// below the title.
UiImage* Panel(Node* parent, const std::string& name, vec2 position, vec2 size, const std::string& title) {
  UiImage* panel = Image(parent, name, kPanel);
  panel->Rect()->Place({0, 1}, position, size);
  UiImage* stripe = Image(&panel->GetNode(), "Stripe", kAccent);
  // Anchored to both top corners, so a width delta of 0 means the full panel width, and the top
  // pivot keeps the 5 units of height inside the panel.
  stripe->Rect()->SetAnchors({0, 1}, {1, 1});
  stripe->Rect()->pivot = {0.5f, 1};
  stripe->Rect()->sizeDelta = {0, 5};
  stripe->touchTarget = false;
  UiText* t = Text(&panel->GetNode(), "Title", title, 26, UiAlign::UpperLeft, kTextMuted);
  // Takes 20 off each side: a panel 600 wide gets a title box of 560.
  t->Rect()->Place({0, 1}, {20, -16}, {size.x - 40, 40});
  return panel;
}

// Turns the wheel, pulses the star, replays the fade and counts clicks into the report.
class UiLabDriver : public Behaviour {
 public:
  // Filled in by the builder one at a time. Tick checks each before use, so a widget that is not
  // set or no longer exists is simply skipped.
  Ref<UiRect> wheel, star;
  Ref<UiText> fading, counter;
  int clicks = 0;
  float fadeTimer = 0;

  void Tick() override {
    if (UiRect* w = wheel.Get()) w->SetRotation(-Time::RealNow() * 120.0f);
    // The absolute sine keeps the scale between 1 and 1.1 and gives a beat about every 0.83
    // seconds of Time::Now(). The wheel and the fade run on other clocks, RealNow() and
    // UnscaledDelta().
    if (UiRect* s = star.Get()) s->SetScale(1 + 0.1f * std::fabs(std::sin(Time::Now() * 3.8f)));
    fadeTimer -= Time::UnscaledDelta();
    // The timer starts at 0, so the first tick with a text set begins a fade at once.
    if (UiText* f = fading.Get(); f && fadeTimer <= 0) {
      // The zero-length fade restores full opacity first; without it every repeat would start from
      // the 0.1 the last one ended on. The fade takes 1.5 of the 2 seconds, so the text rests
      // faint for the last half second.
      f->FadeAlpha(1, 0);
      f->FadeAlpha(0.1f, 1.5f);
      fadeTimer = 2.0f;
    }
    if (UiText* c = counter.Get()) c->text = Str("clicks: ", clicks);
    Report::Set("uilab", {{"clicks", clicks}});
  }
};

}  // namespace

// Builds the whole screen in one call. Siblings draw in the order they are created, so the
// background comes first and overlapping samples depend on their order. The panels start at x =
// 40, 680 and 1280 with widths of 600, 560 and 600, which leaves 40 between them.
void BuildUiLabScene(World& world) {
  Node* lab = world.CreateNode("UiLab");
  UiEventDispatcher::Ensure(lab);
  UiCanvas* canvas = UiCanvas::Create(lab, "UiLabCanvas", 100);
  Node* root = &canvas->GetNode();
  auto* driver = lab->Add<UiLabDriver>();

  UiImage* bg = Image(root, "Background", vec4(1));
  bg->sprite = VerticalGradient(vec4(0.16f, 0.18f, 0.24f, 1), vec4(0.04f, 0.04f, 0.06f, 1));
  bg->Rect()->Stretch();
  bg->touchTarget = false;

  UiText* title = Text(root, "Title", "UI LAB", 64, UiAlign::UpperCenter);
  title->Rect()->Place({0.5f, 1}, {0, -24}, {1000, 90});
  title->GetNode().Add<UiOutline>()->effectColour = vec4(0, 0, 0, 0.8f);

  // --- texts -------------------------------------------------------------------------------
  UiImage* texts = Panel(root, "Texts", {40, -130}, {600, 900}, "TEXTS");
  // Parent for every sample in this panel; their y offsets are set by hand, so a taller sample
  // means moving those below it.
  Node* tp = &texts->GetNode();
  // The nine alignments.
  const char* names[9] = {"UL", "UC", "UR", "ML", "MC", "MR", "LL", "LC", "LR"};
  UiImage* grid = Image(tp, "Alignments", vec4(1, 1, 1, 0.05f));
  grid->Rect()->Place({0, 1}, {20, -64}, {560, 200});
  for (int i = 0; i < 9; ++i) {
    // All nine labels fill the same box and differ only in alignment. The cast relies on UiAlign
    // running row by row from upper left to lower right, as names does: index 4 is "MC" and must
    // be MiddleCenter.
    UiText* t = Text(&grid->GetNode(), names[i], names[i], 24, static_cast<UiAlign>(i), kTextMuted, UiFontStyle::Normal);
    t->Rect()->Stretch({6, 4}, {6, 4});
  }
  UiText* rich = Text(tp, "Rich", "<b>Bold</b> <i>italic</i> <color=#ff5050>red</color> <size=40>big</size> "
                                  "<color=yellow>named</color>", 30, UiAlign::UpperLeft, kTextMain, UiFontStyle::Normal);
  rich->Rect()->Place({0, 1}, {20, -284}, {560, 60});
  UiText* literal = Text(tp, "Literal", "<b>markup shown as typed</b>", 26, UiAlign::UpperLeft, kTextMuted, UiFontStyle::Normal);
  // Turns off markup parsing for this text alone, so its tags appear as characters, in contrast to
  // the line above.
  literal->richText = false;
  literal->Rect()->Place({0, 1}, {20, -340}, {560, 40});
  UiText* glyphs = Text(tp, "Glyphs", "★ ✕ ‹ › …  T\u2009R\u2009A\u2009C\u2009K", 40, UiAlign::UpperLeft);
  glyphs->Rect()->Place({0, 1}, {20, -390}, {560, 60});
  UiText* outlined = Text(tp, "Outline", "OUTLINE", 52, UiAlign::UpperLeft);
  outlined->Rect()->Place({0, 1}, {20, -460}, {560, 70});
  outlined->GetNode().Add<UiOutline>()->effectColour = vec4(0, 0, 0, 0.85f);
  // Shares its box with "OUTLINE" above; the two stay apart because one is aligned left and the
  // other right.
  UiText* doubled = Text(tp, "DoubleOutline", "TWICE", 52, UiAlign::UpperRight, vec4(1, 0.82f, 0.2f, 1));
  doubled->Rect()->Place({0, 1}, {20, -460}, {560, 70});
  // Puts two outline components on the same node, to show the effects stacking.
  for (int k = 0; k < 2; ++k) {
    auto* o = doubled->GetNode().Add<UiOutline>();
    o->effectColour = vec4(0, 0, 0, 0.8f);
    o->effectDistance = vec2(2, -2);
  }
  UiText* shadow = Text(tp, "Shadow", "DROP SHADOW", 44, UiAlign::UpperLeft);
  shadow->Rect()->Place({0, 1}, {20, -540}, {560, 60});
  auto* sh = shadow->GetNode().Add<UiShadow>();
  sh->effectColour = vec4(0, 0, 0, 0.9f);
  sh->effectDistance = vec2(4, -4);
  UiText* wrapped = Text(tp, "Wrapped",
                         "A longer paragraph wraps inside its box at spaces, line after line, and the last line "
                         "that does not fit is cut off because this box truncates.",
                         26, UiAlign::UpperLeft, kTextMain, UiFontStyle::Italic);
  wrapped->Rect()->Place({0, 1}, {20, -610}, {560, 100});
  UiText* fading = Text(tp, "Fading", "fading in real time", 30, UiAlign::UpperCenter, vec4(1, 0.82f, 0.2f, 1));
  fading->Rect()->Place({0, 1}, {20, -780}, {560, 50});
  driver->fading = fading;

  // --- controls -----------------------------------------------------------------------------
  UiImage* controls = Panel(root, "Controls", {680, -130}, {560, 900}, "CONTROLS");
  Node* cp = &controls->GetNode();
  UiButton* press = Button(cp, "PressButton", "PRESS ME", kAccent);
  press->GetNode().Get<UiRect>()->Place({0, 1}, {30, -70}, {500, 90});
  // The listener holds a checked reference instead of the raw pointer, so a click arriving after
  // the driver has gone does nothing. The new count reaches the counter text and the report on the
  // driver's next tick.
  Ref<UiLabDriver> driverRef(driver);
  press->AddClickListener([driverRef] {
    if (UiLabDriver* d = driverRef.Get()) ++d->clicks;
  });
  UiButton* off = Button(cp, "DisabledButton", "DISABLED", vec4(0.18f, 0.45f, 0.85f, 1));
  off->GetNode().Get<UiRect>()->Place({0, 1}, {30, -176}, {240, 80});
  off->interactable = false;
  UiText* counter = Text(cp, "Counter", "clicks: 0", 30, UiAlign::MiddleLeft, kTextMuted, UiFontStyle::Normal);
  counter->Rect()->Place({0, 1}, {300, -176}, {230, 80});
  driver->counter = counter;

  UiImage* field = Image(cp, "Input", vec4(0.14f, 0.15f, 0.18f, 1));
  field->Rect()->Place({0, 1}, {30, -280}, {500, 90});
  UiInputField* input = field->GetNode().Add<UiInputField>();
  input->characterLimit = 10;
  input->caretColour = kTextMain;
  UiText* placeholder = Text(&field->GetNode(), "Placeholder", "Type your name…", 34, UiAlign::MiddleCenter,
                             kTextMuted, UiFontStyle::Italic);
  placeholder->Rect()->Stretch({24, 0}, {24, 0});
  // Fills the same box as the placeholder, so typed text appears where the prompt was. The field
  // works through these two texts, which must be handed to it below.
  UiText* entered = Text(&field->GetNode(), "Text", "", 36, UiAlign::MiddleCenter);
  entered->Rect()->Stretch({24, 0}, {24, 0});
  input->textComponent = entered;
  input->placeholder = placeholder;

  UiImage* wheel = Image(cp, "Wheel", vec4(1));
  wheel->sprite = Wheel();
  wheel->Rect()->Place({0, 1}, {30, -400}, {200, 200});
  // Moves the pivot to the middle so the wheel turns about its hub instead of its corner. The
  // position then has to name the centre: 30 + 200 / 2 = 130 and -400 - 200 / 2 = -500, which
  // keeps the wheel where it was placed.
  wheel->Rect()->pivot = vec2(0.5f);
  wheel->Rect()->anchoredPosition = vec2(130, -500);
  wheel->touchTarget = false;
  driver->wheel = wheel->Rect();

  UiImage* aspect = Image(cp, "AspectKept", vec4(1));
  aspect->sprite = Wheel();
  // The square sprite in a 240 by 120 box is drawn 120 by 120. The faint frame with the same rect
  // shows the box it was given, and the copy below, without this setting, is squashed to 240 by
  // 70.
  aspect->preserveAspect = true;
  aspect->Rect()->Place({0, 1}, {290, -400}, {240, 120});
  UiImage* frame = Image(cp, "AspectFrame", vec4(1, 1, 1, 0.08f));
  frame->Rect()->Place({0, 1}, {290, -400}, {240, 120});
  frame->GetNode().SetAsFirstSibling();  // drawn behind everything else in the panel
  UiImage* stretched = Image(cp, "Stretched", vec4(1));
  stretched->sprite = aspect->sprite;
  stretched->Rect()->Place({0, 1}, {290, -530}, {240, 70});

  UiText* star = Text(cp, "Star", "★", 90, UiAlign::MiddleCenter, vec4(1, 0.82f, 0.2f, 1));
  star->Rect()->Place({0, 1}, {30, -620}, {200, 110});
  // As with the wheel, a centred pivot makes the star grow evenly; its centre is 30 + 100 = 130
  // and -620 - 55 = -675.
  star->Rect()->pivot = vec2(0.5f);
  star->Rect()->anchoredPosition = vec2(130, -675);
  star->GetNode().Add<UiOutline>()->effectColour = vec4(0, 0, 0, 0.8f);
  driver->star = star->Rect();

  // A group at half opacity with touches switched off: its button neither tints nor clicks.
  UiRect* group = UiRect::Create(cp, "HalfGroup");
  group->Place({0, 1}, {290, -620}, {240, 200});
  auto* g = group->GetNode().Add<UiGroup>();
  g->alpha = 0.5f;
  g->blocksTouches = false;
  UiButton* ghost = Button(&group->GetNode(), "GhostButton", "GROUP 50%", vec4(0.2f, 0.75f, 0.35f, 1));
  // Leaves 110 free at the bottom of the 200 high group, so the button is 90 high and the note
  // fits beneath it.
  ghost->GetNode().Get<UiRect>()->Stretch({0, 110}, {0, 0});
  UiText* ghostNote = Text(&group->GetNode(), "Note", "touches pass through", 22, UiAlign::UpperCenter, kTextMain,
                           UiFontStyle::Normal);
  ghostNote->Rect()->Stretch({0, 40}, {0, 100});

  // --- scrolling list --------------------------------------------------------------------------
  UiImage* list = Panel(root, "List", {1280, -130}, {600, 900}, "SCROLL VIEW");
  Node* lp = &list->GetNode();
  UiRect* scroll = UiRect::Create(lp, "StandingsScroll");
  scroll->Place({0.5f, 1}, {0, -70}, {560, 420});
  auto* view = scroll->GetNode().Add<UiScrollView>();
  view->horizontal = false;
  view->movement = UiScrollEnds::Clamped;
  view->scrollSensitivity = 28;
  UiImage* viewport = Image(&scroll->GetNode(), "Viewport", vec4(0, 0, 0, 0.25f));
  // Keeps 16 free on the right: 10 for the scrollbar and a gap of 6.
  viewport->Rect()->Stretch({0, 0}, {16, 0});
  viewport->GetNode().Add<UiClip>();
  UiRect* contentRect = UiRect::Create(&viewport->GetNode(), "Content");
  // Spans the viewport's width and hangs from its top edge, so the height the stack fits to its
  // rows extends downwards.
  contentRect->SetAnchors({0, 1}, {1, 1});
  contentRect->pivot = {0.5f, 1};
  contentRect->sizeDelta = {0, 0};
  auto* stack = contentRect->GetNode().Add<UiVerticalStack>();
  stack->spacing = 4;
  stack->padding = UiPadding::All(6);
  stack->childAlignment = UiAlign::UpperCenter;
  // The stack sizes the rows itself, taking their height from the layout element's 46. With
  // expansion off they are not stretched to fill spare height.
  stack->controlChildWidth = stack->controlChildHeight = true;
  stack->expandChildWidth = true;
  stack->expandChildHeight = false;
  stack->fitHeightToContent = true;
  const char* riders[] = {"Raka", "Dewi", "Bima", "Sari", "Joko", "You", "Ayu", "Tono", "Rina", "Agus", "Wati", "Eko"};
  // The count must match the riders array. Twelve rows of 46, eleven gaps of 4 and padding of 6 at
  // both ends make 608, more than the 420 high view, so there are 188 units to scroll.
  for (int i = 0; i < 12; ++i) {
    bool player = std::string(riders[i]) == "You";
    UiImage* row = Image(&contentRect->GetNode(), Str("Row_", i),
                         player ? vec4(0.45f, 0.34f, 0.04f, 0.55f) : vec4(1, 1, 1, 0.04f));
    row->GetNode().Add<UiLayoutElement>()->preferredHeight = 46;
    UiText* t = Text(&row->GetNode(), "T", Str(i + 1, ".   ", riders[i]), 28, UiAlign::MiddleLeft,
                     player ? vec4(1, 0.82f, 0.2f, 1) : kTextMain);
    t->Rect()->Stretch({20, 0}, {12, 0});
    t->GetNode().Add<UiOutline>()->effectColour = vec4(0, 0, 0, 0.8f);
  }
  UiImage* bar = Image(&scroll->GetNode(), "Scrollbar", vec4(1, 1, 1, 0.08f));
  bar->Rect()->SetAnchors({1, 0}, {1, 1});
  bar->Rect()->pivot = {1, 0.5f};
  bar->Rect()->sizeDelta = {10, 0};
  auto* scrollbar = bar->GetNode().Add<UiScrollbar>();
  UiRect* area = UiRect::Create(&bar->GetNode(), "SlidingArea");
  area->Stretch();
  UiImage* handle = Image(&area->GetNode(), "Handle", kAccent);
  handle->Rect()->Stretch();
  scrollbar->handleRect = handle->Rect();
  view->content = contentRect;
  view->viewport = viewport->Rect();
  view->verticalScrollbar = scrollbar;
  // The content has no height until the layout has run, so it is forced here, before the scroll
  // position is set from it.
  UiLayout::UpdateNow(&canvas->GetNode());
  view->ScrollToTop();

  UiText* hint = Text(lp, "Hint", "Drag the list or turn the wheel over it. The bar hides when rows fit.", 24,
                      UiAlign::UpperLeft, kTextMuted, UiFontStyle::Normal);
  hint->Rect()->Place({0.5f, 1}, {0, -510}, {560, 100});

  // A clipped, elastic horizontal strip.
  UiRect* strip = UiRect::Create(lp, "ChipScroll");
  strip->Place({0.5f, 1}, {0, -640}, {560, 90});
  auto* chips = strip->GetNode().Add<UiScrollView>();
  chips->vertical = false;
  chips->movement = UiScrollEnds::Elastic;
  UiImage* chipView = Image(&strip->GetNode(), "Viewport", vec4(0, 0, 0, 0.25f));
  chipView->Rect()->Stretch();
  chipView->GetNode().Add<UiClip>();
  UiRect* chipContent = UiRect::Create(&chipView->GetNode(), "Content");
  chipContent->SetAnchors({0, 0}, {0, 1});
  chipContent->pivot = {0, 0.5f};
  // No stack sizes this content, so its width is worked out by hand: eight steps of 150 plus 10 is
  // 1210. The last chip ends at 10 + 7 * 150 + 140 = 1200, leaving the same margin of 10 as on the
  // left. Changing the number of chips means changing both this line and the loop.
  chipContent->sizeDelta = {8 * 150 + 10, 0};
  for (int i = 0; i < 8; ++i) {
    UiButton* chip = Button(&chipContent->GetNode(), Str("Chip_", i), Str("TRACK ", i + 1), vec4(0.18f, 0.20f, 0.26f, 1));
    chip->GetNode().Get<UiRect>()->Place({0, 0.5f}, {10 + i * 150.0f, 0}, {140, 70});
    chip->GetNode().Get<UiRect>()->pivot = {0, 0.5f};
    // Reaches the label that Button made as a child, to shrink it from 34 to fit the narrower
    // chip.
    chip->GetNode().GetInChildren<UiText>()->fontSize = 24;
  }
  chips->content = chipContent;
  chips->viewport = chipView->Rect();
}

}  // namespace km::content
