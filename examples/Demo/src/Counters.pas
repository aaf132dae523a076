unit Counters;

interface

{$I Counters.inc}

type
  TCounter = class
  private
    FTotal: Integer;
  public
    procedure Add(const Amount: Integer);
    property Total: Integer read FTotal;
  end;

implementation

procedure TCounter.Add(const Amount: Integer);
begin
{$IFDEF LOGGING}
  Writeln('Adding ', Amount, #13#10'(max ', MaxStep, ')');
{$ELSE}
  // quiet
{$ENDIF}
  Inc(FTotal, Amount);
end;

end.
