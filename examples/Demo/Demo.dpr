program Demo;

{$APPTYPE CONSOLE}

uses
  Counters in 'src\Counters.pas';

var
  C: TCounter;
begin
  C := TCounter.Create;
  try
    C.Add(2);
    Writeln(C.Total);
  finally
    C.Free;
  end;
end.
