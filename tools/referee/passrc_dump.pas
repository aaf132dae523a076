{ passrc_dump: lists the routine bodies of one Pascal source file as Free
  Pascal's own parser library (fcl-passrc) reads them, for the referee that
  compares them with kivdev parse --routines.

  passrc_dump [-dSYM]... [-dNAME:=VALUE]... [-IDIR]... [-Mmode] FILE

  No symbol is defined but those given (-d); -M sets the starting mode
  (default delphi; a mode directive in the file still switches it). Output:
    routine TAB <name> TAB <heading> TAB <begin> TAB <locals> TAB <first> TAB <last>
  one line per routine body in source order (nested routines before the
  routine that holds them), as kivdev parse --routines writes it: the
  qualified name, the lines of the heading, of the body's begin and of the
  first and last top-level statements ("-" when there is none; "<file>:<line>"
  when not in FILE itself), and the names of the routine's own declarations
  in declaration order. A file fcl-passrc cannot read gives one line
    error TAB <line> TAB <message>
  and the exit status 1. }
program passrc_dump;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, PasTree, PScanner, PParser;

type
  { Creates the tree's elements and remembers the label sections, which the
    parser does not file in the declarations. }
  { Reads resource directives without looking for the resource files: only the
    code matters here. }
  TDumpScanner = class(TPascalScanner)
  protected
    procedure HandleResource(Param: string); override;
  public
    { The functions of conditions that Delphi code asks and the scanner does
      not know: SizeOf of the pointer-sized and fixed-size types (by the
      CPU64BITS/CPU64 symbols), Declared (false). }
    function EvalFunction(Sender: TCondDirectiveEvaluator; Name, Param: String;
      out Value: string): boolean;
  end;

  TDumpEngine = class(TPasTreeContainer)
  public
    LabelSections: TFPList;
    constructor Create;
    destructor Destroy; override;
    function CreateElement(AClass: TPTreeElement; const AName: String;
      AParent: TPasElement; AVisibility: TPasMemberVisibility;
      const ASourceFilename: String; ASourceLinenumber: Integer): TPasElement; override;
    function FindElement(const AName: String): TPasElement; override;
  end;

var
  MainFile: String;
  Engine: TDumpEngine;

constructor TDumpEngine.Create;
begin
  inherited Create;
  LabelSections := TFPList.Create;
end;

destructor TDumpEngine.Destroy;
begin
  LabelSections.Free;
  inherited Destroy;
end;

function TDumpEngine.CreateElement(AClass: TPTreeElement; const AName: String;
  AParent: TPasElement; AVisibility: TPasMemberVisibility;
  const ASourceFilename: String; ASourceLinenumber: Integer): TPasElement;
begin
  Result := AClass.Create(AName, AParent);
  Result.Visibility := AVisibility;
  Result.SourceFilename := ASourceFilename;
  Result.SourceLinenumber := ASourceLinenumber;
  if Result is TPasLabels then
    LabelSections.Add(Result);
end;

function TDumpEngine.FindElement(const AName: String): TPasElement;
begin
  Result := nil;
end;

procedure TDumpScanner.HandleResource(Param: string);
begin
end;

function TDumpScanner.EvalFunction(Sender: TCondDirectiveEvaluator; Name,
  Param: String; out Value: string): boolean;
var
  T: String;
begin
  Value := '0';
  Result := true;
  if CompareText(Name, 'SizeOf') <> 0 then
    Exit;
  T := LowerCase(Trim(Param));
  if (T = 'pointer') or (T = 'nativeint') or (T = 'nativeuint') or (T = 'intptr') or
     (T = 'uintptr') or (T = 'pchar') or (T = 'tobject') then
  begin
    if IsDefined('CPU64BITS') or IsDefined('CPU64') then
      Value := '8'
    else
      Value := '4';
  end
  else if (T = 'integer') or (T = 'longint') or (T = 'cardinal') or (T = 'longword') then
    Value := '4'
  else if (T = 'int64') or (T = 'uint64') then
    Value := '8'
  else if (T = 'char') or (T = 'widechar') or (T = 'word') or (T = 'smallint') then
    Value := '2'
  else if (T = 'byte') or (T = 'ansichar') or (T = 'shortint') then
    Value := '1';
end;

function LineText(El: TPasElement): String;
begin
  if El = nil then
    Exit('-');
  Result := IntToStr(El.SourceLinenumber);
  if (El.SourceFilename <> '') and
     (ExpandFileName(El.SourceFilename) <> ExpandFileName(MainFile)) then
    Result := ExtractFileName(El.SourceFilename) + ':' + Result;
end;

{ The routine's name without generic parameters, after the names of the
  routines that hold it. }
function QualifiedName(Proc: TPasProcedure): String;
var
  P: TPasElement;
  I, Depth: Integer;
  S: String;
begin
  S := Proc.Name;
  Result := '';
  Depth := 0;
  for I := 1 to Length(S) do
    if S[I] = '<' then
      Inc(Depth)
    else if S[I] = '>' then
      Dec(Depth)
    else if Depth = 0 then
      Result := Result + S[I];
  P := Proc.Parent;
  while P <> nil do
  begin
    if (P is TPasProcedure) and not (P is TPasAnonymousProcedure) then
    begin
      Result := QualifiedName(TPasProcedure(P)) + '.' + Result;
      Exit;
    end;
    P := P.Parent;
  end;
end;

function LocalNames(Body: TProcedureBody): String;
var
  I, J: Integer;
  El: TPasElement;
  Names: TStringList;
begin
  Names := TStringList.Create;
  try
    // Labels first: they are declared before the other sections in practice;
    // the comparison does not depend on the order.
    for I := 0 to Engine.LabelSections.Count - 1 do
      if TPasLabels(Engine.LabelSections[I]).Parent = Body then
        for J := 0 to TPasLabels(Engine.LabelSections[I]).Labels.Count - 1 do
          Names.Add(TPasLabels(Engine.LabelSections[I]).Labels[J]);
    for I := 0 to Body.Declarations.Count - 1 do
    begin
      El := TPasElement(Body.Declarations[I]);
      if El.Name <> '' then
        Names.Add(El.Name);
    end;
    Result := '';
    for I := 0 to Names.Count - 1 do
    begin
      if I > 0 then
        Result := Result + ',';
      Result := Result + Names[I];
    end;
  finally
    Names.Free;
  end;
end;

procedure DumpDeclarations(Decls: TFPList); forward;

procedure DumpRoutine(Proc: TPasProcedure);
var
  Body: TProcedureBody;
  Block: TPasImplBlock;
  First, Last: TPasElement;
begin
  Body := Proc.Body;
  if Body = nil then
    Exit;
  DumpDeclarations(Body.Declarations);
  Block := Body.Body;
  if Block = nil then
    Exit;
  First := nil;
  Last := nil;
  if (Block is TPasImplBeginBlock) and (Block.Elements.Count > 0) then
  begin
    First := TPasElement(Block.Elements[0]);
    Last := TPasElement(Block.Elements[Block.Elements.Count - 1]);
  end;
  WriteLn('routine'#9, QualifiedName(Proc), #9, LineText(Proc), #9,
    LineText(Block), #9, LocalNames(Body), #9, LineText(First), #9, LineText(Last));
end;

procedure DumpDeclarations(Decls: TFPList);
var
  I: Integer;
  El: TPasElement;
begin
  if Decls = nil then
    Exit;
  for I := 0 to Decls.Count - 1 do
  begin
    El := TPasElement(Decls[I]);
    if El is TPasProcedure then
      DumpRoutine(TPasProcedure(El))
    else if El is TPasOverloadedProc then
      // Overloads declared in one section are filed together.
      DumpDeclarations(TPasOverloadedProc(El).Overloads);
  end;
end;

procedure DumpModule(Module: TPasModule);
begin
  if Module.InterfaceSection <> nil then
    DumpDeclarations(Module.InterfaceSection.Declarations);
  if Module.ImplementationSection <> nil then
    DumpDeclarations(Module.ImplementationSection.Declarations);
  if (Module is TPasProgram) and (TPasProgram(Module).ProgramSection <> nil) then
    DumpDeclarations(TPasProgram(Module).ProgramSection.Declarations);
  if (Module is TPasLibrary) and (TPasLibrary(Module).LibrarySection <> nil) then
    DumpDeclarations(TPasLibrary(Module).LibrarySection.Declarations);
end;

var
  Resolver: TFileResolver;
  Scanner: TDumpScanner;
  Parser: TPasParser;
  Module: TPasModule;
  Mode, Arg: String;
  I, P: Integer;
begin
  Engine := TDumpEngine.Create;
  Resolver := TFileResolver.Create;
  Scanner := TDumpScanner.Create(Resolver);
  Scanner.Options := Scanner.Options + [po_CheckCondFunction];
  Scanner.OnEvalFunction := @Scanner.EvalFunction;
  Mode := 'DELPHI';
  MainFile := '';
  for I := 1 to ParamCount do
  begin
    Arg := ParamStr(I);
    if Copy(Arg, 1, 2) = '-d' then
    begin
      Arg := Copy(Arg, 3, Length(Arg));
      P := Pos(':=', Arg);
      if P > 0 then
        Scanner.AddMacro(UpperCase(Copy(Arg, 1, P - 1)), Copy(Arg, P + 2, Length(Arg)))
      else
        Scanner.AddDefine(UpperCase(Arg));
    end
    else if Copy(Arg, 1, 2) = '-I' then
      Resolver.AddIncludePath(Copy(Arg, 3, Length(Arg)))
    else if Copy(Arg, 1, 2) = '-M' then
      Mode := UpperCase(Copy(Arg, 3, Length(Arg)))
    else if (Arg <> '') and (Arg[1] <> '-') and (MainFile = '') then
      MainFile := Arg
    else
    begin
      WriteLn(StdErr, 'usage: passrc_dump [-dSYM]... [-dNAME:=VALUE]... [-IDIR]... [-Mmode] FILE');
      Halt(2);
    end;
  end;
  if MainFile = '' then
  begin
    WriteLn(StdErr, 'usage: passrc_dump [-dSYM]... [-dNAME:=VALUE]... [-IDIR]... [-Mmode] FILE');
    Halt(2);
  end;
  Resolver.AddIncludePath(ExtractFilePath(ExpandFileName(MainFile)));
  Scanner.SetCompilerMode(Mode);
  Parser := TPasParser.Create(Scanner, Resolver, Engine);
  Parser.ImplicitUses.Clear;
  Module := nil;
  try
    Scanner.OpenFile(MainFile);
    Parser.ParseMain(Module);
  except
    on E: Exception do
    begin
      WriteLn('error'#9, Scanner.CurRow, #9, E.Message);
      Halt(1);
    end;
  end;
  DumpModule(Module);
end.
