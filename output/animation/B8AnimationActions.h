#pragma once
// "Animate" on a saved-locations folder of the user's: the one animation
// dialog, given the folder and shown modally.
#include <functional>

class TB8ControlerAction;
class TB8GuiAnimationDialog;

// Installs the command's effect in the action table.
void InstallAnimationActionEffects(TB8ControlerAction& table);
// The dialog, made on first use; ReleaseAnimationDialog frees it.
TB8GuiAnimationDialog& AnimationDialog();
void ReleaseAnimationDialog();
// How the dialog is shown (modally by default); tests answer it.
std::function<void(TB8GuiAnimationDialog&)>& RunAnimationDialog();
