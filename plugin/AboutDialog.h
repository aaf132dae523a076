#pragma once
// The plug-in's About box: product name, version, the maker's notice and
// two links (the maker's web site and support mail), and a Close button.
#include <string>
#include <string_view>

#include "ide/Forms.h"

namespace kiv {

// The maker's addresses the two links open.
inline constexpr std::string_view KivWebSiteUrl = "https://www.quibrex.com/";
inline constexpr std::string_view KivSupportMail = "support@quibrex.com";

class TAppAboutBox : public ide::TForm {
public:
  TAppAboutBox(std::string_view Notice, std::string_view Product, std::string_view Version);

  // Shell "Open" of the web site and of "mailto:" and the support address.
  void LblWebLinkClick(ide::TControl& Sender);
  void LblMailLinkClick(ide::TControl& Sender);

  ide::TImage& imgKIV;
  ide::TImage& icoProgram;
  ide::TLabel& lblAppName;
  ide::TLabel& lblVer;
  ide::TLabel& lblCopyright;
  ide::TLabel& lblWeb;
  ide::TLabel& LblWebLink;
  ide::TLabel& lblMail;
  ide::TLabel& LblMailLink;
  ide::TButton& OKButton;
};

// Creates the box for the three texts, shows it modally and frees it.
void ShowAboutBox(std::string_view Notice, std::string_view Product, std::string_view Version);

}  // namespace kiv
